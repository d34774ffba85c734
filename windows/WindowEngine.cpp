/*
 * Carries a calculation request from a window to a fresh CalcRadial, or to a function put in its
 * place, under a waiting window. For a single feeder, the viewers opened during the calculation
 * are held until its outcome is known, then shown, or partly replaced by a page giving the reason.
 * The request names the feeder but not its district or centre, so those globals must be set first:
 * ObjectContext holds the values, and ObjectGlobals applies them and puts the earlier ones back
 * when it ends. The last two functions read a district's row for its temperature and name.
 */
#include "WindowEngine.h"

#include "CLevelDlg.h"
#include "CalcRadial.h"
#include "CalcSession.h"
#include "FeederFailure.h"
#include "FeederNotes.h"
#include "HtmlReport.h"
#include "Globals.h"
#include "LossRows.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"

#include <memory>

namespace {

// While alive, report viewers the engine opens are held back (everything
// else goes through to the handler as it is): a feeder without results shows
// why in place of its pages of zeros.
class HeldViewers : public UiHandler
{
public:
    // The initialiser reads the current handler before this object takes its place; in the other
    // order m_inner would point to this object and a forwarded call would recurse. The destructor
    // puts back the handler seen here, so nested holders must end in reverse order of creation.
    HeldViewers() : m_inner(uiHandler()) { setUiHandler(this); }
    ~HeldViewers() override { setUiHandler(m_inner); }
    HeldViewers(const HeldViewers &) = delete;
    HeldViewers &operator=(const HeldViewers &) = delete;

    QVector<QPair<QString, QString>> held;  // name, kind

    void notice(NoticeKind kind, const QString &title, const QString &text,
                QObject *parent) override
    {
        if (m_inner)
            m_inner->notice(kind, title, text, parent);
    }
    bool ask(const QString &question, const QString &title) override
    {
        // With no handler beneath, a plain question is answered yes, whereas askUnsaved answers
        // Cancel. engineCall makes a holder just when a handler exists, so its runs get that
        // handler's answers.
        return m_inner ? m_inner->ask(question, title) : true;
    }
    void openViewer(const QString &name, const QString &kind) override
    {
        held.append({name, kind});
    }
    UnsavedAnswer askUnsaved(const QString &question, const QString &title) override
    {
        return m_inner ? m_inner->askUnsaved(question, title) : UnsavedAnswer::Cancel;
    }
    void waitBegin(const QString &title) override
    {
        if (m_inner)
            m_inner->waitBegin(title);
    }
    void waitStep(const QString &text, qint64 done, qint64 total) override
    {
        if (m_inner)
            m_inner->waitStep(text, done, total);
    }
    void waitEnd() override
    {
        if (m_inner)
            m_inner->waitEnd();
    }

private:
    UiHandler *m_inner;
};

void engineCall(const EngineRequest &r)
{
    auto calc = std::make_unique<CalcRadial>();
    calc->m_WriteModel = r.writeModel;
    const bool oneFeeder = r.mode == 1 && r.kind != EngineRequest::ShortCircuit;
    // Null for a short circuit, for a run of the whole centre and when there is no handler;
    // viewers then open as the engine asks for them.
    std::unique_ptr<HeldViewers> hold(oneFeeder && uiHandler() ? new HeldViewers : nullptr);
    switch (r.kind) {
    case EngineRequest::MeanLoad:
        calc->CalcUR(r.nfid, r.mode, 1, 1, 1);
        break;
    case EngineRequest::DailyGraph:
        calc->CalcGraf(r.nfid, r.mode, 1, 1, 1);
        break;
    case EngineRequest::ShortCircuit:
        calc->CalcTKZ(r.ib);
        break;
    }
    if (r.mode == 0 && r.kind != EngineRequest::ShortCircuit) {
        // a run of the centre's feeders ends with those not calculated or
        // calculated with a warning
        QStringList method;
        if (!calc->m_MethodName.isEmpty())
            method << "<p>Расчет методом " + HtmlEsc(calc->m_MethodName) + ".</p>\n";
        writeFeederNotes(
            calc->m_ZpName, NamePeriod,
            feederNotes(calc->m_ZpName, calc->m_FidKeys.size(), calc->m_FidOutcomes), method);
    }
    if (!hold)
        return;
    // The list is copied out because reset() destroys the object that owns it. The reset has to
    // come before OpenViewer: with the holder still installed, the viewers would be held again
    // instead of shown.
    const QVector<QPair<QString, QString>> held = hold->held;
    hold.reset();
    // the calculation has ended: the pages opened are made at once
    const PagesMadeMeanwhile pages;
    const calc::FeederOutcome outcome = calc->m_FidOutcomes.value(0);
    // value(0) gives a default outcome on an empty list, so emptiness is tested on its own. A run
    // that recorded no outcome is treated like one with results, and its viewers open in the order
    // they were asked for.
    if (calc->m_FidOutcomes.isEmpty() || outcome.state != calc::FeederState::NotCalculated) {
        for (const auto &v : held)
            OpenViewer(v.first, v.second);
        return;
    }
    // no results: the log, and in place of the feeder's pages of zeros the
    // page that says why
    for (const auto &v : held)
        if (v.second != QLatin1String("html"))
            OpenViewer(v.first, v.second);
    // titled as the engine's page of the feeder
    const QString plain = QString(calc->m_FidNames.value(0)).replace("<br>", " ");
    const FeederLoadCheck check = checkFeederLoads({NPES, NRES, NZP, r.nfid});
    HtmlBody("Потери по фидеру " + plain, NamePeriod + calc->m_MethodCaption,
             feederFailureLines(outcome.display, outcome.reasons(), check), 2);
}

EngineCall &replacement()
{
    // Created on first use and empty until setWindowEngine fills it; empty means that runEngine
    // goes to engineCall.
    static EngineCall call;
    return call;
}

} // namespace

void runEngine(const EngineRequest &request)
{
    // the waiting window stays until the engine's pages and logs are shown
    WaitScope wait(request.kind == EngineRequest::ShortCircuit
                       ? QString::fromUtf8("Расчет токов КЗ")
                       : QString::fromUtf8("Расчет потерь"));
    if (replacement())
        replacement()(request);
    else
        engineCall(request);
}

void setWindowEngine(EngineCall call)
{
    replacement() = std::move(call);
}

bool anotherRunActive()
{
    if (!CalcSession::active())
        return false;
    ShowWarning("Предупреждение", "Дождитесь окончания расчета");
    return true;
}

ObjectContext ObjectContext::current()
{
    // A snapshot by value: later changes to the globals do not reach it.
    ObjectContext c;
    c.npes = NPES;
    c.nres = NRES;
    c.nzp = NZP;
    c.nfid = NFID;
    c.unom = UNOM;
    c.tRes = pT_RES;
    c.names = pNameRas;
    return c;
}

// Both members take their values when Saved is constructed, which is before the body of the
// ObjectGlobals constructor overwrites the globals.
struct ObjectGlobals::Saved {
    CurrentObjectScope scope;
    QStringList names = pNameRas;
};

ObjectGlobals::ObjectGlobals(const ObjectContext &c)
    : m_pSaved(new Saved)
{
    NPES = c.npes;
    NRES = c.nres;
    NZP = c.nzp;
    // A context without a feeder leaves NFID as it was, while the other fields are assigned even
    // when empty or zero.
    if (!c.nfid.isEmpty())
        NFID = c.nfid;
    UNOM = c.unom;
    pT_RES = c.tRes;
    pNameRas = c.names;
}

ObjectGlobals::~ObjectGlobals()
{
    pNameRas = m_pSaved->names;
    delete m_pSaved;
}

double storedDistrictTemperature(const QStringList &keys, double fallback)
{
    // A row with "1" in column 4 and "-5" in column 5 gives -5; with "0" in column 4 it gives
    // pT_sr. value() allows a short key list: a missing key compares as an empty string.
    for (const QStringList &row : ReadOwnerRows("res", attrRES, "RES", keys.mid(0, 2)))
        if (row[0] == keys.value(0) && row[1] == keys.value(1))
            return row[4] == "1" ? numberOf(row[5]) : pT_sr;
    return fallback;
}

QString enterDistrict(const QStringList &keys, QStringList &names)
{
    const TableRows res = ReadOwnerRows("res", attrRES, "RES", keys.mid(0, 2));
    // Here keys is indexed directly, so it needs at least two entries once a row has been read.
    // The name goes into two lists, so passing pNameRas itself as names would add it twice.
    // Without a matching row the globals stay unchanged.
    for (const QStringList &row : res) {
        if (row[0] != keys[0] || row[1] != keys[1])
            continue;
        pNameRas.append(row[2]);
        names.append(row[2]);
        pT_RES = row[4] == "1" ? numberOf(row[5]) : pT_sr;
        return row[2];
    }
    return QString();
}
