/*
 * Defines the process-wide state the program works on: the current object's keys, the period and
 * calculation settings, the working directory, and the column lists of the tables. No lock guards
 * these variables. RunSettings carries nine settings as one value, taken by current() and put back
 * by apply(). CurrentObjectScope joins such a snapshot with the object keys, so code inside the
 * scope may change both freely.
 */
#include "Globals.h"

QString NPES, NRES, NZP, NFID, NLIN;
int UROV = 0;
QStringList pNameRas;

QString pMec;
QString pYear;
QString NamePeriod;
int TmRas = 0;
double pT_sr = 0;
double pT_RES = 0;
double pHoly = 0;
double pk_Nagr = 0;
int pr_Bal = 0, p_tranz = 0, p_Iz = 0;
double UNOM = 0;

QString Lorva_PATH;
double m_iScale = 1.0;

// A name's position in its list is the index of its value in a TableRow, so inserting or
// reordering names shifts the columns.
const QStringList attrPES{"npes", "name"};
const QStringList attrRES{"npes", "nres", "name", "dnres", "ind_t", "temp"};
const QStringList attrZP{"npes", "nres", "nzp", "name", "dnzp", "ener_stor", "tg_zp", "unom",
                         "umax", "umin", "k_zapol", "k_for", "k_min", "tip_ras", "nom_graf",
                         "TKZ"};
const QStringList attrFid{"npes", "nres", "nzp", "nfid", "name", "dnfid", "podkl", "enerp",
                          "ener04", "ras_doli", "tg_fid", "k_zapol", "k_min", "dola04",
                          "dola04r", "nom_graf", "sost", "v_fid", "ind_tg", "ind_graf",
                          "ener_gol", "k_for"};
const QStringList attrUchFid{"npes", "nres", "nzp", "nfid", "name", "name1", "nyzln", "nyzlk",
                             "tip_el", "kod_el", "dl", "tip_nagr", "nagr", "tg_tp",
                             "tip_graf", "kbal", "uchet_top", "podkt", "podkn", "ind_tg",
                             "ind_graf", "key"};
const QStringList attrFid04{"npes", "nres", "nzp", "nfid", "nlin", "nazv", "nomtp", "tip_lin",
                            "kol_vo", "dlina", "dlina3f", "dlina1f", "f_faz", "d_n",
                            "d_rasp", "k_zap", "tg", "wp"};
const QStringList attrUch04{"npes", "nres", "nzp", "nfid", "nlin", "name", "nyzln", "nyzlk",
                            "kod_el", "kod_el0", "dl", "tip_nagr", "wa", "wb", "wc", "otkl",
                            "key"};
// Holds the LossVector results in their order, after id and name and with ener_sum inserted at
// column 4. Results 0 and 1 are therefore columns 2 and 3, and later ones shift by three: result 2
// (w_storf) is column 5, result 23 (dpsall) column 26.
const QStringList attrArx{"id", "name", "ener_stor", "lenerp", "ener_sum", "w_storf",
                          "lener04", "lener04s", "dwpsuml", "dwpsumt", "dwpsumn", "dwpsumxx",
                          "dwpsumIz", "dwpsxx", "dwpss", "dwp04", "dwpall", "d_u", "sump",
                          "sump04", "dpsuml", "dpsumt", "dpsumn", "dpsumxx", "dpsum", "dp04",
                          "dpsall"};
const QStringList attrL{"name", "S", "KL", "R", "X", "B", "Material", "Imax"};
const QStringList attrTR{"name", "S", "R", "X", "Px", "Qx", "unom", "u_nn", "u_otv", "n_otp"};

// Repeats the initial values of the definitions above, so a new or changed initialiser needs the
// same edit here.
void resetGlobals()
{
    NPES.clear(); NRES.clear(); NZP.clear(); NFID.clear(); NLIN.clear();
    UROV = 0;
    pNameRas.clear();
    pMec.clear(); pYear.clear(); NamePeriod.clear();
    TmRas = 0;
    pT_sr = pT_RES = pHoly = pk_Nagr = 0;
    pr_Bal = p_tranz = p_Iz = 0;
    UNOM = 0;
    Lorva_PATH.clear();
    m_iScale = 1.0;
}

RunSettings RunSettings::current()
{
    RunSettings s;
    s.period = pMec;
    s.year = pYear;
    s.namePeriod = NamePeriod;
    s.days = TmRas;
    s.tAverage = pT_sr;
    s.kNagr = pk_Nagr;
    s.bal = pr_Bal;
    s.tranz = p_tranz;
    s.iz = p_Iz;
    return s;
}

void RunSettings::apply() const
{
    pMec = period;
    pYear = year;
    NamePeriod = namePeriod;
    TmRas = days;
    pT_sr = tAverage;
    pk_Nagr = kNagr;
    pr_Bal = bal;
    p_tranz = tranz;
    p_Iz = iz;
}

CurrentObjectScope::CurrentObjectScope()
    : m_Npes(NPES), m_Nres(NRES), m_Nzp(NZP), m_Nfid(NFID), m_Nlin(NLIN), m_Unom(UNOM),
      m_TRes(pT_RES), m_Settings(RunSettings::current())
{
}

// UROV, pNameRas, pHoly, Lorva_PATH and m_iScale are not saved, so changes to them outlive the
// scope.
CurrentObjectScope::~CurrentObjectScope()
{
    NPES = m_Npes;
    NRES = m_Nres;
    NZP = m_Nzp;
    NFID = m_Nfid;
    NLIN = m_Nlin;
    UNOM = m_Unom;
    pT_RES = m_TRes;
    m_Settings.apply();
}
