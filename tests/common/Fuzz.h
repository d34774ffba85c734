#pragma once
// Mutations of XML files for the readers' fuzz tests, with a fixed seed, and
// an independent judgement of whether a document is sound.
#include <QByteArray>
#include <QRandomGenerator>
#include <QVector>

class XmlMutator
{
public:
    explicit XmlMutator(quint32 seed) : m_rng(seed) {}

    // One to three mutations of seed; others may give a splice. bomb is
    // set when the result still carries at least 1,000 of the attributes a
    // mutation piled onto one element (far more than a reader accepts).
    QByteArray mutate(const QByteArray &seed, const QVector<QByteArray> &others, bool *bomb);

    QRandomGenerator &rng() { return m_rng; }

private:
    QByteArray one(QByteArray doc, const QVector<QByteArray> &others, bool *bomb);
    int at(const QByteArray &doc) { return int(m_rng.bounded(doc.size() + 1)); }
    QRandomGenerator m_rng;
};

// What QXmlStreamReader alone says of a document, without the program's
// readers: well-formed, without DTD and with at most maxAttributes
// attributes per element. Not to be used on attribute bombs (its own check
// of duplicates is quadratic).
bool xmlSound(const QByteArray &doc, int maxAttributes);

// Figures of one reader's fuzzing, printed by the tests.
struct FuzzFigures {
    int cases = 0;
    int damaged = 0;      // read and reported as damaged
    int complete = 0;     // read completely
    int silent = 0;       // damaged documents read as complete
    int falseDamage = 0;  // sound documents reported as damaged
    int lost = 0;         // damaged files written back
    QString text(const QString &reader) const;
};

// Cases per reader: the given number, multiplied by LORVA_FUZZ_SCALE when set
// (a larger sweep run by hand).
int fuzzCases(int byDefault);
// Random kills per kind of write: LORVA_FAULT_TRIALS when set (a larger sweep
// run by hand), otherwise the given number (a third of it in sanitizer
// builds, where every child process starts slowly).
int faultTrials(int byDefault);
// Every how many writer steps a failure or kill is injected: LORVA_FAULT_STRIDE
// when set, otherwise 1 (every step), 3 in sanitizer builds. The plain build
// covers every step; the sanitizer build looks for memory faults on a sample.
int faultStepStride();
