#pragma once
// Colour rules and value texts of the regime picture, as plain functions of
// the values they judge.
#include <QColor>
#include <QString>
#include <QStringList>

namespace regim {

// Colours of the regime picture.
QColor white();
QColor magenta();     // voltage below 80 % of nominal
QColor cyan();        // a branch's value in its lowest band; text of node labels
QColor blue();
QColor green();
QColor yellow();
QColor red();
QColor grey();
QColor darkGrey();
QColor pink();
QColor orange();      // text of line section labels
QColor lightGreen();  // text of transformer labels

// Upper bounds of the voltage classes, kV, and the voltage limits per class
// (rows: below 0 magenta, below 1 blue, above 2 yellow, above 3 red).
extern const double kUClassBounds[10];
extern const double kULimits[4][10];

// First class whose bound exceeds u, 10 when none does.
int voltageClass(double u);

// Node colour for nominal voltage unom and voltage u.
QColor nodeColor(double unom, double u);
// Line section colour; lineMode 0 loading, 1 voltage drop, 2 losses.
QColor lineColor(int lineMode, int podkt, double kz, double dU, double dP);
// Transformer colour; rating is the base of the loss ratio (0: none).
QColor trColor(int lineMode, double kz, double dU, double dP, double rating);

// Fixed-notation number; values that are not finite read "н/д".
QString fixedText(double v, int decimals);

// The values of one section as the label shows them.
struct SectionValues {
    double P = 0, Q = 0, I = 0, Kz = 0, dP = 0, dQ = 0, dPxx = 0, dQxx = 0, dU = 0;
};

// Lines of a node label: view 3 the caption, else "U=" and the voltage.
QString busLabelText(int view, const QString &caption, double u);

// Lines of a line section (transformer false) or transformer label in views
// 0 to 2 for the chosen codes ("PTK", "ITK", "DP", "DU", fixed order).
// lift receives how far the line section's label moves up.
QStringList sectionLabelLines(bool transformer, int view, const QStringList &params,
                              const SectionValues &v, int *lift = nullptr);
// Lines of a section label in view 3: caption and scheme text.
QStringList schemeLabelLines(bool transformer, const QString &caption,
                             const QString &schemeText);

}  // namespace regim
