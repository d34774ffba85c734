#pragma once
// Wire/cable and transformer catalogues as the engine uses them. A catalogue
// lives for one calculation call; brands are looked up through BrandIndex and
// a lookup never adds a brand.
#include "Globals.h"

#include <QHash>
#include <QString>
#include <QVector>

class KatalogLines
{
public:
    KatalogLines() = default;
    virtual ~KatalogLines();

    // Index of the brand, or -1 when the catalogue does not hold it.
    int Find(const QString &brand) const { return BrandIndex.value(brand, -1); }
    int Count() const { return S.size(); }

    // Appends one row of kat_lin (columns attrL) with the defaults applied.
    void AddRow(const QStringList &row);

    QVector<double> S;       // cross-section, mm2
    QVector<double> R;       // Ohm/km
    QVector<double> X;       // Ohm/km
    QVector<double> B;       // uS/km, 75 (cable) or 2.6 when not given
    QVector<double> Iz1, Iz2, Iz3, Iz4;  // cable insulation loss, MW/km, per voltage class
    QVector<int> KL;         // 1 = cable
    QVector<int> Material;   // 1 aluminium, 2 copper, 3 steel
    QVector<int> Imax;       // permissible current, A
    QHash<QString, int> BrandIndex;

    // Insulation class of a cable of cross-section s (0..11).
    static int InsulationClass(double s);
    // Table value of a class for the four voltage classes (column 0..3).
    static double InsulationValue(int cls, int column);
    // Insulation loss per km (MW/km) of entry i for the nominal voltage unom.
    double IzFor(int i, double unom) const;
};

class LoadKatalogLines : public KatalogLines
{
public:
    // Reads kat_lin.xml of the working directory.
    LoadKatalogLines();
};

class KatalogTrans
{
public:
    KatalogTrans() = default;
    virtual ~KatalogTrans();

    int Find(const QString &brand) const { return BrandIndex.value(brand, -1); }
    int Count() const { return S.size(); }

    // Appends one row of kat_tr (columns attrTR) when its unom passes the
    // filter voltage u (0 accepts every row). Returns true when accepted.
    bool AddRow(const QStringList &row, double u);

    QVector<double> S;       // rated power, kVA
    QVector<double> R;       // Ohm
    QVector<double> X;       // Ohm
    QVector<double> u_nn;    // low-voltage side, kV (0.4 when below 0.1)
    QVector<double> Px;      // no-load loss, kW
    QVector<double> Qx;      // no-load reactive power, kvar
    QVector<double> Ratio;   // u_nn / unom of the row (0 when unom is not positive)
    QHash<QString, int> BrandIndex;
};

class LoadKatalogTrans : public KatalogTrans
{
public:
    // Reads kat_tr.xml, keeping the rows whose unom lies strictly within
    // 0.8 .. 1.2 of u (every row when u is 0).
    explicit LoadKatalogTrans(double u);
};

namespace calc {
// Table texts read as numbers in the C locale; a text that is not a number
// reads as 0.
double num(const QString &text);
int integer(const QString &text);
// A transformer of nominal voltage unom serves a network of u kV: unom lies
// strictly within 0.8 .. 1.2 of u (every transformer when u is 0).
bool inVoltageBand(double unom, double u);
// A number for a message: three significant digits, never "inf" or "nan".
QString shortNumber(double v);
// A section's kbal: on the consumer's balance only when "1" (the box
// "На балансе потребителя" ticked); "0", "" and anything else are the
// company's.
inline bool consumerBalance(const QString &kbal)
{
    return kbal.size() == 1 && kbal.at(0) == QLatin1Char('1');
}
// A result the program can show and add up: finite and within 1e15 either
// way (extreme data, such as a length of 1e308, gives none).
bool usable(double v);
bool usable(const QVector<double> &values);
}
