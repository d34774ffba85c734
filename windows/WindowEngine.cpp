#include "WindowEngine.h"

#include "CLevelDlg.h"
#include "CalcRadial.h"
#include "CalcSession.h"
#include "Globals.h"
#include "LossRows.h"
#include "TableFile.h"
#include "TableXml.h"
#include "UiSeam.h"

#include <memory>

namespace {

void engineCall(const EngineRequest &r)
{
    auto calc = std::make_unique<CalcRadial>();
    calc->m_WriteModel = r.writeModel;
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
}

EngineCall &replacement()
{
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

QString enterDistrict(const QStringList &keys, QStringList &names)
{
    const TableRows res = ReadOwnerRows("res", attrRES, "RES", keys.mid(0, 2));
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
