#pragma once
// Regime display window: the calculated regime of the current feeder on its
// stored scheme, coloured by voltage, loading, voltage drop or losses.
#include "WindowBinding.h"
#include "ui_CRegimShow.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

class CparamShow;
class RegimScene;
class TextMS;

class CRegimShow : public QWidget
{
    Q_OBJECT
public:
    // Builds the window and runs the calculation of the current feeder
    // (NPES..NFID). parent is not used: the window is top-level. When the
    // regime cannot be shown the user is told and isBuilt() is false.
    explicit CRegimShow(QWidget *parent = nullptr);
    ~CRegimShow() override;

    bool isBuilt() const { return m_Built; }

    // Colours of a node, a line section and a transformer in the current view.
    QColor LimitU(int node) const;
    QColor LineKz(int section) const;
    QColor TrKz(int section) const;

    Ui_CRegimShow ui;
    double m_UClassBounds[10];
    double m_ULimits[4][10];
    CparamShow *m_pParamShow = nullptr;
    int m_ScaleIndex = 0;
    double m_BusLabelX = 0;
    double m_BusLabelY = 0;
    QStringList m_ShowParams{"PTK"};
    int m_ViewMode = 0;
    int m_LineMode = 0;
    int m_BusLabelState = 0;
    int m_LineLabelState = 0;
    int m_SavedLineLabelState = 0;
    int m_LabelsHiddenByZoom = 0;
    RegimScene *m_pScene = nullptr;

public slots:
    void ViewComboChanged(int view);

private slots:
    void LineViewComboChanged(int mode);
    void sceneScaleChanged(QString text);
    void slot_Scale_minus();
    void slot_Scale_plus();
    void slot_showUR();
    void FindButtonClicked();
    void ViewButtonTriggered();
    void slot_NavigateButton();
    void bkGroundButtonTriggered();
    void slot_colorBkgSelected(QColor color);
    void slot_ParamView(QStringList param);
    void slot_Navigate(QPointF pos);
    void slot_Scale_Matrix();

private:
    void createActions();
    void createToolbars();
    // Each adds the label it makes to the scene and returns it (null: none).
    TextMS *ShowBusInfo(int node);
    TextMS *ShowLineInfo(int section);
    TextMS *ShowTRInfo(int section);

    bool m_Built = false;
    // bound to its feeder: commands on it and a model load close the display
    WindowBinding m_Binding{this};
};

// Opener for the feeder window: a shown-ready regime display of the current
// feeder, or null (after the user has been told) when it cannot be shown.
QWidget *createRegimeDisplay(QWidget *owner);
