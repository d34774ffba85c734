#pragma once
// The engine calls of the supply-centre window, the date-range run and the
// feeder window: one calculation object per call, on the current-object
// keys. Tests put a recorder in place of the engine.
#include <QString>
#include <QStringList>

#include <functional>

struct EngineRequest {
    enum Kind { MeanLoad, DailyGraph, ShortCircuit };
    Kind kind = MeanLoad;
    QString nfid;  // empty: every feeder of the centre (mode 0)
    int mode = 0;  // 0 the centre, 1 the one feeder nfid
    int ib = 0;    // bus short-circuit current, A
    // false: the run writes nothing into the model (a run over a date range)
    bool writeModel = true;
};

using EngineCall = std::function<void(const EngineRequest &)>;

// Runs the request (the engine unless replaced).
void runEngine(const EngineRequest &request);
// Replaces the engine (an empty one restores it).
void setWindowEngine(EngineCall call);

// True, after telling the user, while a run of an enterprise or district
// window (or its parameter report) is letting events through: a
// calculation started now would run inside that run's table session.
bool anotherRunActive();

// The object a supply-centre or feeder window works on, and the globals set
// from it around every engine call and report.
struct ObjectContext {
    QString npes, nres, nzp, nfid;
    double unom = 0;
    double tRes = 20;
    QStringList names;  // the entered chain for page headers

    // Takes the current globals.
    static ObjectContext current();
};

// Sets the globals from an object's context; everything it changes (keys,
// UNOM, pT_RES, pNameRas, the period and settings) is put back when it ends.
class ObjectGlobals
{
public:
    explicit ObjectGlobals(const ObjectContext &context);
    ~ObjectGlobals();
    ObjectGlobals(const ObjectGlobals &) = delete;
    ObjectGlobals &operator=(const ObjectGlobals &) = delete;

private:
    struct Saved;
    Saved *m_pSaved;
};

// The air temperature of the district of keys (npes, nres) as stored: its
// own when ind_t is "1", else the average; fallback when there is no row.
double storedDistrictTemperature(const QStringList &keys, double fallback);

// Reads the district row of keys (npes, nres): appends the district's name to
// pNameRas and names, sets pT_RES (the district's own temperature when ind_t
// is "1", else the average) and returns the name; "" when there is no row.
QString enterDistrict(const QStringList &keys, QStringList &names);
