#pragma once
// Elements of a feeder whose brand the books lack. A transformer without a
// brand of the book is taken as one of 1000 kVA: it counts in the feeder's
// rated power and takes a share of the feeder's load as such a transformer,
// so the feeder's figures are estimates. A line section without one has no
// impedance and no losses. Every page showing such a feeder's figures marks
// it and names the elements under its table.
#include "Globals.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace calc {

// The rating of a transformer whose brand the book lacks, kVA.
constexpr double kDefaultTransformerKva = 1000;

struct BrandGap {
    bool transformer = false;  // else a line section (connected)
    QString name;              // the section's name
    int start = 0, end = 0;    // its nodes
    QString brand;             // as stored, "" when none is given
};
using BrandGaps = QVector<BrandGap>;

// True when a feeder of these elements and results shows estimated figures:
// an element lacks its brand and the feeder has results.
bool isEstimate(const BrandGaps &gaps, const LossVector &results);

// " (оценка)": follows the name of a row whose figures are estimates (a
// feeder, or a total holding one).
QString estimateMark();

// An element and what the calculation took for it, as plain text:
// "трансформатор «ТП-104» 10-11, марки «ТМ-100/10х» нет в справочнике: принят
// 1000 кВА".
QString brandGapText(const BrandGap &gap);

}  // namespace calc
