#pragma once
// Waiting window shown on top while a long command works: what is being
// done and how far.
#include "ui_CSplashScreen.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class CSplashScreen : public QWidget, public Ui_CSplashScreen
{
    Q_OBJECT
public:
    // Shown at once; a modal one blocks input to the windows it covers.
    explicit CSplashScreen(QWidget *parent = nullptr,
                           Qt::WindowModality modality = Qt::NonModal);
    ~CSplashScreen() override;

    // Number of supply centres of the run; 0 hides the progress bar.
    void setTotal(int total);
    // After centre k (1-based) is done: "Расчет " + its name and k of total;
    // shows the window again and lets pending events through once.
    void stepDone(int k, const QString &zpName);
    // What is being done and done of total (total <= 0: no bar); shows the
    // window again if it was closed. Lets no events through.
    void showStep(const QString &text, qint64 done, qint64 total);
};

// The waiting window of the commands that run inside a WaitScope (the
// seam): opened on top of every window and blocking input to the others,
// it shows each step's text and n of m, and lets pending events through
// whenever interval milliseconds have passed since the last pass, so the
// program repaints while the command works. Nothing can be cancelled.
class WaitWindow
{
public:
    // Milliseconds of a steady clock; tests give a counter.
    using Clock = std::function<qint64()>;
    static constexpr qint64 kInterval = 100;

    explicit WaitWindow(Clock clock = Clock(), qint64 interval = kInterval);
    ~WaitWindow();

    void begin(const QString &title);
    // A step without text keeps the text shown; one without text and total
    // (only alive) keeps the bar too.
    void step(const QString &text, qint64 done, qint64 total);
    void end();

    // The window while a command runs, else null.
    CSplashScreen *window() const { return m_Window; }
    // Passes of pending events let through so far.
    int passes() const { return m_Passes; }

    // A box shown during a command: the waiting window steps aside, so it
    // does not cover the box, and comes back afterwards.
    class Aside
    {
    public:
        explicit Aside(WaitWindow &wait);
        ~Aside();
        Aside(const Aside &) = delete;
        Aside &operator=(const Aside &) = delete;

    private:
        QPointer<CSplashScreen> m_Window;
    };

private:
    void pass();

    Clock m_Clock;
    qint64 m_Interval;
    qint64 m_LastPass = 0;
    QPointer<CSplashScreen> m_Window;
    QString m_Text;
    qint64 m_Done = -1;
    qint64 m_Total = -1;
    int m_Passes = 0;
};
