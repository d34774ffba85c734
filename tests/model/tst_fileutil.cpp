#include "FileUtil.h"
#include "NotRegularFiles.h"
#include "UiSeam.h"
#include "TestEnv.h"
#include "XmlGuard.h"

#include <QtTest>

#include <memory>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class TstFileUtil : public QObject
{
    Q_OBJECT
private slots:
    void sanitiser_data();
    void sanitiser();
    void atomicWriteRotatesBackup();
    void largeFileFlushedWhileTheWindowGoesOn();
    void temporaryFilesAreHidden();
    void abortAtEveryStepOfOneWrite_data();
    void abortAtEveryStepOfOneWrite();
    void commitWritesAllFiles();
    void piecesAndGeneratedContent();
    void abortAtEveryStepOfACommit();
    void failureAtEveryStepOfACommit();
    void staleFilesAreCleaned();
    void readOnlyFolderIsRefused();
    void failedSwitchIsUndone();
    void commitNeitherSwitchedNorUndone();
    void pendingCommitInReadOnlyFolder();
    void abortAtEveryStepOfAnUndo_data();
    void abortAtEveryStepOfAnUndo();
    void documentTheReaderRefuses();
    void failureSaysWhy_data();
    void failureSaysWhy();
    void commitLockOfAnotherKind_data();
    void commitLockOfAnotherKind();
    void unreadableKeptContentNamed();
    void createdFilesFollowTheFolder();
};

namespace {

// Thrown by the fault hook: the writer stops at that point as if the
// process had been killed (none of its clean-up runs).
struct Killed {
};

// Files of the folder, hidden ones included.
QStringList allFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Sets a hook that counts the steps and acts at step `at` (1-based): kill
// throws Killed, otherwise the step fails. Returns the counter.
std::shared_ptr<int> hookAt(int at, bool kill)
{
    auto count = std::make_shared<int>(0);
    setFileFaultHook([count, at, kill](const char *, const QString &) {
        if (++*count != at)
            return true;
        if (kill)
            throw Killed();
        return false;
    });
    return count;
}

} // namespace


void TstFileUtil::sanitiser_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("plain") << "Архив потерь ПЭС" << "Архив потерь ПЭС";
    // a "/" keeps its meaning as the division slash; a "\" goes
    QTest::newRow("slashes") << "ТП 10/0,4 кВ\\А" << QString("ТП 10\u22150,4 кВА");
    QTest::newRow("supply centre") << "ПС 110/10 кВ Приозерная" << QString("ПС 110\u221510 кВ Приозерная");
    QTest::newRow("traversal") << "../../etc/passwd" << QString("etc\u2215passwd");
    QTest::newRow("slash first") << "/x" << "x";
    QTest::newRow("leading dots") << "..hidden" << "hidden";
    QTest::newRow("control") << QString("a\nb\tc") + QChar(0) << "abc";
    QTest::newRow("empty") << "" << "_";
    QTest::newRow("only dots") << "..." << "_";
    QTest::newRow("long") << QString(400, 'x') << QString(150, 'x');
    QTest::newRow("long cyrillic") << QString(140, QChar(0x416)) << QString(100, QChar(0x416));
    // format characters: a right-to-left override would show the name reversed
    QTest::newRow("bidi override") << QString("РЭС") + QChar(0x202E) + "xslx.вба" << "РЭСxslx.вба";
    QTest::newRow("zero widths")
        << QString("a") + QChar(0x200B) + "b" + QChar(0xFEFF) + "c" + QChar(0x2066) + "d"
        << "abcd";
    QTest::newRow("tag beyond the basic plane")
        << QString("a") + QString::fromUcs4(U"\U000E0001") + "b" << "ab";
    QTest::newRow("letters beyond the basic plane")
        << QString::fromUcs4(U"\U0001D400x") << QString::fromUcs4(U"\U0001D400x");
}

void TstFileUtil::sanitiser()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(safeFileName(in), out);
    QCOMPARE(pathInFolder("/w/html/", in), "/w/html/" + out);
}

void TstFileUtil::atomicWriteRotatesBackup()
{
    TestEnv env;
    QVERIFY(writeFileAtomic(env.path("a.xml"), "one", env.path("a.bak")));
    QVERIFY(!QFile::exists(env.path("a.bak")));
    QVERIFY(writeFileAtomic(env.path("a.xml"), "two", env.path("a.bak")));
    QCOMPARE(env.readFile("a.bak"), QByteArray("one"));
    QCOMPARE(env.readFile("a.xml"), QByteArray("two"));
    // a target that cannot be written: nothing changes
    QVERIFY(!writeFileAtomic(env.path("missing/dir/a.xml"), "x"));
    QCOMPARE(QDir(env.path()).entryList(QDir::Files).size(), 2);
}

// A large file is flushed on a thread of its own while a waiting window is
// open (and where it is, when none is): written whole either way.
void TstFileUtil::largeFileFlushedWhileTheWindowGoesOn()
{
    TestEnv env;
    setFileSyncEnabled(true);
    const QByteArray big(17 << 20, 'x');
    {
        WaitScope wait("Запись");
        QVERIFY(writeFileAtomic(env.path("big.xml"), big, env.path("big.bak")));
    }
    QVERIFY(writeFileAtomic(env.path("big.xml"), big + "y", env.path("big.bak")));
    setFileSyncEnabled(false);
    QCOMPARE(env.readFile("big.xml"), big + "y");
    QCOMPARE(env.readFile("big.bak"), big);
}

void TstFileUtil::temporaryFilesAreHidden()
{
    // a listing of plain files never shows a writer's temporary file
    TestEnv env;
    bool seen = false;
    setFileFaultHook([&](const char *step, const QString &) {
        if (QString(step) == "rename")
            for (const QString &f : QDir(env.path()).entryList(QDir::Files))
                seen = seen || f != "a.xml";
        return true;
    });
    QVERIFY(writeFileAtomic(env.path("a.xml"), "one", env.path("a.bak")));
    QVERIFY(writeFileAtomic(env.path("a.xml"), "two", env.path("a.bak")));
    setFileFaultHook(nullptr);
    QVERIFY(!seen);
    QCOMPARE(allFiles(env.path()), (QStringList{"a.bak", "a.xml"}));
    QVERIFY(isTemporaryFileName(".a.xml.123.lorva-tmp"));
    QVERIFY(isTemporaryFileName(".lorva-commit"));
    QVERIFY(!isTemporaryFileName("a.xml"));
    QVERIFY(!isTemporaryFileName("модель.xml"));
}

void TstFileUtil::abortAtEveryStepOfOneWrite_data()
{
    QTest::addColumn<bool>("pieces");
    QTest::newRow("one buffer") << false;
    QTest::newRow("pieces") << true;
}

void TstFileUtil::abortAtEveryStepOfOneWrite()
{
    // killed at any step: the file is old or new, a complete backup exists,
    // and after the start-up recovery no temporary file is left
    QFETCH(bool, pieces);
    int outcomes[2] = {0, 0};
    for (int at = 1;; ++at) {
        TestEnv env;
        env.writeFile("a.xml", "old");
        env.writeFile("a.bak", "older");
        const QByteArray big(3 << 20, 'n');  // several chunks
        hookAt(at, true);
        bool killed = false;
        try {
            if (pieces) {
                // pieces of any size, written one after another
                const int half = (3 << 19) + 7;
                QVERIFY(writeFilePiecesAtomic(
                    env.path("a.xml"), {big.left(half), QByteArray(), big.mid(half, 5), big.mid(half + 5)},
                    env.path("a.bak")));
            } else {
                writeFileAtomic(env.path("a.xml"), big, env.path("a.bak"));
            }
        } catch (const Killed &) {
            killed = true;
        }
        setFileFaultHook(nullptr);
        const QByteArray now = env.readFile("a.xml");
        const QByteArray bak = env.readFile("a.bak");
        QVERIFY2(now == "old" || now == big, qPrintable(QString::number(at)));
        QVERIFY2(bak == "older" || bak == "old", qPrintable(QString::number(at)));
        recoverFolder(env.path());
        QCOMPARE(env.readFile("a.xml"), now);
        // once the new file is in place the backup is the previous one
        QCOMPARE(env.readFile("a.bak"), now == big ? QByteArray("old") : bak);
        QCOMPARE(allFiles(env.path()), (QStringList{"a.bak", "a.xml"}));
        ++outcomes[now == big];
        if (!killed)
            break;
    }
    QVERIFY(outcomes[0] > 3);
    QVERIFY(outcomes[1] >= 1);
}

namespace {
QVector<FileWrite> threeFiles(const TestEnv &env, const QByteArray &tag)
{
    QVector<FileWrite> files;
    for (const char *name : {"a", "b", "c"})
        files.append({env.path(QString(name) + ".xml"), tag + name,
                      env.path(QString(name) + ".bak"), {}, {}});
    return files;
}

void writeOld(const TestEnv &env)
{
    for (const char *name : {"a", "b", "c"}) {
        env.writeFile(QString(name) + ".xml", QByteArray("old-") + name);
        env.writeFile(QString(name) + ".bak", QByteArray("older-") + name);
    }
}

// "old" or "new" when every file is of that generation, with the backups
// that belong to it; "mixed" otherwise.
QString generation(const TestEnv &env)
{
    QSet<QString> gens;
    for (const char *name : {"a", "b", "c"}) {
        const QByteArray now = env.readFile(QString(name) + ".xml");
        const QByteArray bak = env.readFile(QString(name) + ".bak");
        if (now == QByteArray("old-") + name && bak == QByteArray("older-") + name)
            gens << "old";
        else if (now == QByteArray("new-") + name && bak == QByteArray("old-") + name)
            gens << "new";
        else
            gens << "mixed";
    }
    return gens.size() == 1 ? *gens.begin() : "mixed";
}
} // namespace

void TstFileUtil::commitWritesAllFiles()
{
    TestEnv env;
    writeOld(env);
    QCOMPARE(writeFilesAtomic(threeFiles(env, "new-")), CommitResult::Done);
    QCOMPARE(generation(env), QString("new"));
    QCOMPARE(allFiles(env.path()).size(), 6);
    // files of two folders are refused
    QVector<FileWrite> two = threeFiles(env, "x");
    QDir().mkpath(env.path("sub"));
    two[1].path = env.path("sub/b.xml");
    QString failed;
    QCOMPARE(writeFilesAtomic(two, &failed), CommitResult::NotWritten);
    QCOMPARE(generation(env), QString("new"));
}

namespace {
// Content made while it is written: count lines, n of them, in parts;
// a liar says it is one byte longer than it makes.
class Lines : public GeneratedPiece
{
public:
    Lines(int n, bool liar) : m_n(n), m_liar(liar) {}
    static QByteArray line(int i) { return "line " + QByteArray::number(i) + "\n"; }
    qint64 size() const override
    {
        qint64 s = m_liar ? 1 : 0;
        for (int i = 0; i < m_n; ++i)
            s += line(i).size();
        return s;
    }
    bool write(const std::function<bool(const char *, qint64)> &sink) const override
    {
        QByteArray part;
        for (int i = 0; i < m_n; ++i) {
            part += line(i);
            if (part.size() > 100000 || i % 7 == 0) {  // parts long and short
                if (!sink(part.constData(), part.size()))
                    return false;
                part.clear();
            }
        }
        return sink(part.constData(), part.size());
    }

private:
    int m_n;
    bool m_liar;
};
} // namespace

// Many short pieces and a generated piece after them are written in order,
// alone and in a commit; content that is not the size it announced is
// refused and the file kept.
void TstFileUtil::piecesAndGeneratedContent()
{
    TestEnv env;
    QVector<QByteArray> pieces;
    QByteArray expected;
    for (int i = 0; i < 20000; ++i) {
        pieces << QByteArray::number(i) + (i % 1000 == 0 ? QByteArray(200000, 'x') : "") + ";";
        expected += pieces.last();
    }
    const auto lines = std::make_shared<const Lines>(100000, false);
    for (int i = 0; i < 100000; ++i)
        expected += Lines::line(i);
    QVERIFY(writeFilePiecesAtomic(env.path("a.txt"), pieces, env.path("a.bak"), nullptr, lines));
    QCOMPARE(env.readFile("a.txt"), expected);
    FileWrite f;
    f.path = env.path("b.txt");
    f.pieces = pieces;
    f.generated = lines;
    QCOMPARE(f.size(), qint64(expected.size()));
    QCOMPARE(writeFilesAtomic({f}), CommitResult::Done);
    QCOMPARE(env.readFile("b.txt"), expected);
    // a generated piece that makes less than it said
    const auto liar = std::make_shared<const Lines>(1000, true);
    QString why;
    QVERIFY(!writeFilePiecesAtomic(env.path("a.txt"), {"x"}, env.path("a.bak"), &why, liar));
    QVERIFY(!why.isEmpty());
    QCOMPARE(env.readFile("a.txt"), expected);
    f.generated = liar;
    QCOMPARE(writeFilesAtomic({f}), CommitResult::NotWritten);
    QCOMPARE(env.readFile("b.txt"), expected);
    // no file of the refused writes is left
    QCOMPARE(QDir(env.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"a.txt", "b.txt"}));
}

void TstFileUtil::abortAtEveryStepOfACommit()
{
    // killed at any step: after the start-up recovery all files are old or
    // all are new, each with its backup, and no temporary file is left
    int outcomes[2] = {0, 0};
    for (int at = 1;; ++at) {
        TestEnv env;
        writeOld(env);
        hookAt(at, true);
        bool killed = false;
        try {
            writeFilesAtomic(threeFiles(env, "new-"));
        } catch (const Killed &) {
            killed = true;
        }
        setFileFaultHook(nullptr);
        const FolderRecovery r = recoverFolder(env.path());
        QVERIFY(r.problems.isEmpty());
        const QString gen = generation(env);
        if (gen == "mixed")
            for (const QString &f : allFiles(env.path()))
                qInfo() << f << env.readFile(f).left(20) << r.completed << r.undone << r.undoneReason;
        QVERIFY2(gen != "mixed", qPrintable(QString::number(at)));
        QCOMPARE(allFiles(env.path()).size(), 6);
        ++outcomes[gen == "new"];
        if (!killed)
            break;
    }
    QVERIFY(outcomes[0] > 3);
    QVERIFY(outcomes[1] > 3);
}

void TstFileUtil::failureAtEveryStepOfACommit()
{
    // a step that fails: the commit is reported as not written (nothing
    // changed) or, after the commit point, as pending and completed at the
    // next start
    for (int at = 1;; ++at) {
        TestEnv env;
        writeOld(env);
        const auto count = hookAt(at, false);
        QString failed;
        const CommitResult result = writeFilesAtomic(threeFiles(env, "new-"), &failed);
        setFileFaultHook(nullptr);
        if (result == CommitResult::NotWritten) {
            QCOMPARE(generation(env), QString("old"));
            QVERIFY(!failed.isEmpty());
        }
        recoverFolder(env.path());
        QCOMPARE(generation(env), result == CommitResult::NotWritten ? QString("old")
                                                                      : QString("new"));
        QCOMPARE(allFiles(env.path()).size(), 6);
        if (*count < at)
            break;  // no step failed: done
    }
}

void TstFileUtil::staleFilesAreCleaned()
{
    TestEnv env;
    const QString dead = "999999";  // no such process
    const QString live = QString::number(getppid());
    env.writeFile("t.xml", "new");
    env.writeFile("t.bak", "older");
    // the previous table, left when the process died after the switch
    env.writeFile(".t.bak." + dead + ".lorva-bak", "old");
    // a stage of a single write, a stage without journal, a journal stage
    env.writeFile(".t.xml." + dead + ".lorva-tmp", "partial");
    env.writeFile(".t.xml.lorva-new", "uncommitted");
    env.writeFile(".lorva-commit." + dead + ".lorva-tmp", "LORVA");
    // the earlier writer's backup, the only one left
    env.writeFile("u.xml", "new");
    env.writeFile("u.bak.tmp", "old");
    // the same, but the backup is there: stale
    env.writeFile("v.xml", "new");
    env.writeFile("v.bak", "old");
    env.writeFile("v.bak.tmp", "old");
    // a file of a writer still at work stays
    env.writeFile(".w.xml." + live + ".lorva-tmp", "busy");
    env.writeFile("model.part", "user file");
    recoverFolder(env.path());
    QCOMPARE(env.readFile("t.bak"), QByteArray("old"));
    QCOMPARE(env.readFile("u.bak"), QByteArray("old"));
    QCOMPARE(env.readFile("v.bak"), QByteArray("old"));
    QCOMPARE(allFiles(env.path()),
             (QStringList{".w.xml." + live + ".lorva-tmp", "model.part", "t.bak", "t.xml", "u.bak",
                          "u.xml", "v.bak", "v.xml"}));

    // a backup stage that is still the table (killed before the switch) goes
    TestEnv env2;
    env2.writeFile("t.xml", "old");
    env2.writeFile("t.bak", "older");
    QVERIFY(::link(QFile::encodeName(env2.path("t.xml")).constData(),
                   QFile::encodeName(env2.path(".t.bak." + dead + ".lorva-bak")).constData())
            == 0);
    recoverFolder(env2.path());
    QCOMPARE(env2.readFile("t.bak"), QByteArray("older"));
    QCOMPARE(allFiles(env2.path()), (QStringList{"t.bak", "t.xml"}));

    // a damaged journal: its commit is made with the stages found (a target
    // without stage was switched before), never left half made
    TestEnv env3;
    env3.writeFile("a.xml", "old");
    env3.writeFile(".a.xml.lorva-new", "new");
    env3.writeFile("b.xml", "new b");
    env3.writeFile(".lorva-commit", "LORVA-COMMIT 2\nbroken\n");
    const FolderRecovery r = recoverFolder(env3.path());
    QCOMPARE(r.problems.size(), 1);
    QCOMPARE(env3.readFile("a.xml"), QByteArray("new"));
    QCOMPARE(env3.readFile("b.xml"), QByteArray("new b"));
    QCOMPARE(allFiles(env3.path()), (QStringList{"a.xml", "b.xml"}));

    // a journal of the earlier writer (no old contents kept) is completed
    TestEnv env4;
    writeOld(env4);
    for (const char *name : {"a", "b", "c"})
        env4.writeFile(QString(".%1.xml.lorva-new").arg(name), QByteArray("new-") + name);
    env4.writeFile(".lorva-commit", "LORVA-COMMIT 1\na.xml .a.xml.lorva-new a.bak 5\n"
                                    "b.xml .b.xml.lorva-new b.bak 5\nc.xml .c.xml.lorva-new c.bak 5\n"
                                    "END\n");
    QCOMPARE(recoverFolder(env4.path()).completed.size(), 3);
    QCOMPARE(generation(env4), QString("new"));
    QCOMPARE(allFiles(env4.path()).size(), 6);
}

void TstFileUtil::readOnlyFolderIsRefused()
{
    TestEnv env;
    QDir().mkpath(env.path("ro"));
    env.writeFile("ro/a.xml", "old");
    env.writeFile("ro/a.bak", "older");
    QFile::setPermissions(env.path("ro"), QFile::ReadOwner | QFile::ExeOwner);
    bool single, commit;
    {
        ObeyFilePermissions obey;
        QString error;
        single = writeFileAtomic(env.path("ro/a.xml"), "new", env.path("ro/a.bak"), &error);
        commit = writeFilesAtomic({{env.path("ro/a.xml"), "new", env.path("ro/a.bak"), {}, {}}})
                 == CommitResult::Done;
    }
    QFile::setPermissions(env.path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!single);
    QVERIFY(!commit);
    QCOMPARE(env.readFile("ro/a.xml"), QByteArray("old"));
    QCOMPARE(env.readFile("ro/a.bak"), QByteArray("older"));
    QCOMPARE(allFiles(env.path("ro")), (QStringList{"a.bak", "a.xml"}));
}

namespace {
// Makes every rename onto a file named `target` fail, and, with undo set,
// every step after the first such failure (the undo then fails too).
std::shared_ptr<bool> refuseSwitchOf(const QString &target, bool undo)
{
    auto failedOnce = std::make_shared<bool>(false);
    setFileFaultHook([=](const char *step, const QString &path) {
        if (QString(step) == "rename" && QFileInfo(path).fileName() == target) {
            *failedOnce = true;
            return false;
        }
        return !(undo && *failedOnce);
    });
    return failedOnce;
}

bool hasJournal(const TestEnv &env)
{
    return QFile::exists(env.path(".lorva-commit"));
}
} // namespace

void TstFileUtil::failedSwitchIsUndone()
{
    // b.xml cannot be replaced (a locked file, say): a.xml, switched before,
    // gets its old content back at once, and nothing is left to be replayed
    // over a later write
    TestEnv env;
    writeOld(env);
    refuseSwitchOf("b.xml", false);
    QString failed, error;
    QCOMPARE(writeFilesAtomic(threeFiles(env, "new-"), &failed, &error), CommitResult::NotWritten);
    setFileFaultHook(nullptr);
    QCOMPARE(failed, env.path("b.xml"));
    QVERIFY(!error.isEmpty());
    QCOMPARE(generation(env), QString("old"));
    QVERIFY(!hasJournal(env));
    QCOMPARE(allFiles(env.path()).size(), 6);
    // a later save of a.xml stays through the next start
    QVERIFY(writeFileAtomic(env.path("a.xml"), "later", env.path("a.bak")));
    const FolderRecovery r = recoverFolder(env.path());
    QVERIFY(r.completed.isEmpty() && r.undone.isEmpty() && r.pending.isEmpty());
    QCOMPARE(env.readFile("a.xml"), QByteArray("later"));
    QCOMPARE(env.readFile("b.xml"), QByteArray("old-b"));
}

void TstFileUtil::commitNeitherSwitchedNorUndone()
{
    // the switch of b.xml fails and so does every step of the undo: the
    // journal stays, the files are mixed, and no single write may touch them
    TestEnv env;
    writeOld(env);
    refuseSwitchOf("b.xml", true);
    QString failed, why;
    QCOMPARE(writeFilesAtomic(threeFiles(env, "new-"), &failed, &why), CommitResult::Pending);
    setFileFaultHook(nullptr);
    QVERIFY(hasJournal(env));
    // the switch and the undo each said once, not the same reason twice
    QCOMPARE(why.count("ошибка записи на диск"), 1);
    QVERIFY2(why.contains("вернуть") && !why.contains(";  "), qPrintable(why));
    QCOMPARE(env.readFile("a.xml"), QByteArray("new-a"));
    QCOMPARE(env.readFile("b.xml"), QByteArray("old-b"));

    // no write of a file of the commit until it is settled (its data was made
    // from the mixed files); other files may be written
    QString error;
    QVERIFY(!writeFileAtomic(env.path("a.xml"), "later", env.path("a.bak"), &error));
    QVERIFY(error.contains("не завершена"));
    QCOMPARE(writeFilesAtomic({{env.path("c.xml"), "x", QString(), {}, {}}}), CommitResult::NotWritten);
    QVERIFY(writeFileAtomic(env.path("other.xml"), "free"));
    QCOMPARE(env.readFile("a.xml"), QByteArray("new-a"));
    QFile::remove(env.path("other.xml"));
    // the next start completes it
    FolderRecovery r = recoverFolder(env.path());
    QCOMPARE(r.completed.size(), 3);
    QVERIFY(!hasJournal(env));
    QCOMPARE(generation(env), QString("new"));
    QVERIFY(writeFileAtomic(env.path("a.xml"), "later", env.path("a.bak")));

    // a start that can neither complete nor undo the commit (b.xml still
    // locked, the undo failing too)
    TestEnv env2;
    writeOld(env2);
    refuseSwitchOf("b.xml", true);
    QCOMPARE(writeFilesAtomic(threeFiles(env2, "new-")), CommitResult::Pending);
    setFileFaultHook(nullptr);
    QVERIFY(writeFileAtomic(env2.path("other.xml"), "free"));
    refuseSwitchOf("b.xml", true);
    // a start that can neither complete nor undo it keeps the journal and
    // every file of it, and says so
    r = recoverFolder(env2.path());
    setFileFaultHook(nullptr);
    QCOMPARE(r.pending.size(), 3);
    QVERIFY(!r.pendingReason.isEmpty());
    QVERIFY(hasJournal(env2));
    QCOMPARE(env2.readFile("a.xml"), QByteArray("new-a"));
    QVERIFY(QFile::exists(env2.path(".b.xml.lorva-new")));
    // a start at which only b.xml stays locked undoes the commit
    refuseSwitchOf("b.xml", false);
    r = recoverFolder(env2.path());
    setFileFaultHook(nullptr);
    QCOMPARE(r.undone.size(), 3);
    QVERIFY(r.pending.isEmpty());
    QCOMPARE(generation(env2), QString("old"));
    QVERIFY(!hasJournal(env2));
    QCOMPARE(allFiles(env2.path()).size(), 7);  // other.xml as well
    // and then nothing is replayed
    QVERIFY(writeFileAtomic(env2.path("a.xml"), "later", env2.path("a.bak")));
    recoverFolder(env2.path());
    QCOMPARE(env2.readFile("a.xml"), QByteArray("later"));

    // a start that can complete it does
    TestEnv env3;
    writeOld(env3);
    refuseSwitchOf("b.xml", true);
    QCOMPARE(writeFilesAtomic(threeFiles(env3, "new-")), CommitResult::Pending);
    setFileFaultHook(nullptr);
    r = recoverFolder(env3.path());
    QCOMPARE(r.completed.size(), 3);
    QCOMPARE(generation(env3), QString("new"));
    QCOMPARE(allFiles(env3.path()).size(), 6);
}

void TstFileUtil::pendingCommitInReadOnlyFolder()
{
    // a commit interrupted after its commit point, in a folder that cannot
    // be written now: nothing can be done, and the recovery says so
    TestEnv env;
    QDir().mkpath(env.path("ro"));
    for (const char *name : {"a", "b"}) {
        env.writeFile(QString("ro/%1.xml").arg(name), QByteArray("old-") + name);
        env.writeFile(QString("ro/.%1.xml.lorva-new").arg(name), QByteArray("new-") + name);
    }
    env.writeFile("ro/.lorva-commit", "LORVA-COMMIT 2\na.xml .a.xml.lorva-new - - 5\n"
                                      "b.xml .b.xml.lorva-new - - 5\nEND\n");
    QFile::setPermissions(env.path("ro"), QFile::ReadOwner | QFile::ExeOwner);
    FolderRecovery r;
    {
        ObeyFilePermissions obey;
        r = recoverFolder(env.path("ro"));
    }
    QFile::setPermissions(env.path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(r.pending, (QStringList{env.path("ro/a.xml"), env.path("ro/b.xml")}));
    QVERIFY(r.completed.isEmpty());
    QVERIFY(QFile::exists(env.path("ro/.lorva-commit")));
    // once it can be written, the start completes it
    r = recoverFolder(env.path("ro"));
    QCOMPARE(r.completed.size(), 2);
    QCOMPARE(env.readFile("ro/a.xml"), QByteArray("new-a"));
    QCOMPARE(env.readFile("ro/b.xml"), QByteArray("new-b"));
    QCOMPARE(allFiles(env.path("ro")), (QStringList{"a.xml", "b.xml"}));
}

void TstFileUtil::abortAtEveryStepOfAnUndo_data()
{
    QTest::addColumn<bool>("atStart");     // the undo of the start-up recovery
    QTest::addColumn<bool>("stillLocked"); // the file still refused at the next start
    QTest::addColumn<QString>("locked");   // the file that cannot be replaced
    for (const char *locked : {"b.xml", "c.xml"})
        for (int atStart = 0; atStart < 2; ++atStart)
            for (int still = 0; still < 2; ++still)
                QTest::addRow("%s, %s, then %s", locked, atStart ? "start" : "writer",
                              still ? "locked" : "free")
                    << bool(atStart) << bool(still) << QString(locked);
}

void TstFileUtil::abortAtEveryStepOfAnUndo()
{
    // a file cannot be replaced, and the process is killed at every step of
    // the undo that follows: after the next start every file is old or every
    // one is new, no journal is left, and a later write is never replayed over
    QFETCH(bool, atStart);
    QFETCH(bool, stillLocked);
    QFETCH(QString, locked);
    int trials = 0, outcomes[2] = {0, 0};
    for (int at = 1;; ++at) {
        TestEnv env;
        writeOld(env);
        if (atStart) {
            refuseSwitchOf(locked, true);
            QCOMPARE(writeFilesAtomic(threeFiles(env, "new-")), CommitResult::Pending);
        }
        // steps after the first refusal count
        auto count = std::make_shared<int>(0);
        auto refused = std::make_shared<bool>(false);
        setFileFaultHook([=](const char *step, const QString &path) {
            if (QString(step) == "rename" && QFileInfo(path).fileName() == locked) {
                *refused = true;
                return false;
            }
            if (*refused && ++*count == at)
                throw Killed();
            return true;
        });
        bool killed = false;
        try {
            if (atStart)
                QCOMPARE(recoverFolder(env.path()).undone.size(), 3);
            else
                QCOMPARE(writeFilesAtomic(threeFiles(env, "new-")), CommitResult::NotWritten);
        } catch (const Killed &) {
            killed = true;
        }
        setFileFaultHook(nullptr);
        if (QTest::currentTestFailed())
            return;
        if (!killed) {
            QCOMPARE(generation(env), QString("old"));
            QVERIFY(!hasJournal(env));
            break;
        }
        ++trials;
        if (stillLocked)
            refuseSwitchOf(locked, false);
        const FolderRecovery r = recoverFolder(env.path());
        setFileFaultHook(nullptr);
        QVERIFY(r.pending.isEmpty() && r.problems.isEmpty());
        const QString gen = generation(env);
        QVERIFY2(gen != "mixed", qPrintable(QString::number(at)));
        // a locked file is never replaced: the commit is undone
        QVERIFY2(!stillLocked || gen == "old", qPrintable(QString::number(at)));
        QVERIFY(!hasJournal(env));
        QCOMPARE(allFiles(env.path()).size(), 6);
        ++outcomes[gen == "new"];
        // a save after that start stays through the one after it
        QVERIFY(writeFileAtomic(env.path("a.xml"), "later", env.path("a.bak")));
        recoverFolder(env.path());
        QCOMPARE(env.readFile("a.xml"), QByteArray("later"));
    }
    QVERIFY(trials > 3);
    qInfo("%d kills in the undo, %d old, %d new, 0 mixed", trials, outcomes[0], outcomes[1]);
}


void TstFileUtil::documentTheReaderRefuses()
{
    // an XML document larger than the readers take is not written, by the
    // single writer nor in a commit; other files are not bounded so
    TestEnv env;
    env.writeFile("t.xml", "<?xml version=\"1.0\"?><a/>");
    setXmlMaxFileBytes(1000);
    const QByteArray big = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>" + QByteArray(1000, ' ') + "</a>\n";
    QString error;
    QVERIFY(!writeFileAtomic(env.path("t.xml"), big, env.path("t.bak"), &error));
    QCOMPARE(error, QString("файл получился бы размером 1 МБ, а программа читает файлы не больше 0 МБ"));
    QCOMPARE(lastWriteError(), error);
    QCOMPARE(writeFailureText(env.path("t.xml")),
             "Невозможно создать файл " + env.path("t.xml") + ": " + error
                 + ". Файл остался прежним.");
    QVERIFY(!writeFilePiecesAtomic(env.path("u.xml"), {big.left(10), big.mid(10)}));
    QCOMPARE(writeFailureText(env.path("u.xml")),
             "Невозможно создать файл " + env.path("u.xml") + ": " + error + ". Файл не создан.");
    // with a byte-order mark too
    QVERIFY(!writeFileAtomic(env.path("t.xml"), "\xEF\xBB\xBF" + big));
    QString failed;
    QCOMPARE(writeFilesAtomic({{env.path("s.xml"), "<?xml version=\"1.0\"?><s/>", QString(), {}, {}},
                               {env.path("t.xml"), big, env.path("t.bak"), {}, {}}},
                              &failed, &error),
             CommitResult::NotWritten);
    QCOMPARE(failed, env.path("t.xml"));
    QVERIFY(error.startsWith("файл получился бы размером"));
    QCOMPARE(env.readFile("t.xml"), QByteArray("<?xml version=\"1.0\"?><a/>"));
    QStringList files = allFiles(env.path());
    QCOMPARE(files, QStringList{"t.xml"});
    // a page or a log is no XML document for the readers
    QVERIFY(writeFileAtomic(env.path("p.html"), "<html>" + big));
    QVERIFY(lastWriteError().isEmpty());
    // at the bound it is written
    setXmlMaxFileBytes(big.size());
    QVERIFY(writeFileAtomic(env.path("t.xml"), big));
    setXmlMaxFileBytes(0);
    QCOMPARE(xmlMaxFileBytes(), kXmlMaxFileBytes);
}

void TstFileUtil::failureSaysWhy_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("why");  // %1: the folder
    for (int existing = 0; existing < 2; ++existing) {
        const char *what = existing ? "existing" : "new";
        QTest::addRow("full disk, %s", what) << "ENOSPC" << bool(existing)
                                             << "на диске нет свободного места";
        QTest::addRow("quota, %s", what) << "EDQUOT" << bool(existing)
                                         << "исчерпана дисковая квота";
        QTest::addRow("read-only disk, %s", what)
            << "EROFS" << bool(existing) << "папка %1 на диске, открытом только для чтения";
        QTest::addRow("no permission, %s", what) << "chmod" << bool(existing)
                                                 << "нет права записи в папку %1";
    }
    // network folders: the server let the folder go, or keeps no locks
    QTest::addRow("stale network folder")
        << "ESTALE" << true
        << "папка %1 на сетевом диске больше недоступна (ее удалили или заменили на сервере); "
           "откройте ее заново";
    QTest::addRow("no lock service")
        << "ENOLCK" << true
        << "сетевая папка %1 не дает заблокировать файл (на сервере не работает служба "
           "блокировок)";
    QTest::addRow("pending commit")
        << "journal" << true
        << "не завершена запись нескольких файлов, в которую входит этот файл; до следующего "
           "запуска программы он не будет изменен";
}

void TstFileUtil::failureSaysWhy()
{
    // a failed write says which file, why, and what stayed as it was
    QFETCH(QString, cause);
    QFETCH(bool, existing);
    QFETCH(QString, why);
    TestEnv env;
    QDir().mkpath(env.path("d"));
    const QString path = env.path("d/a.xml");
    const QByteArray old = "<?xml version=\"1.0\"?><a/>";
    if (existing)
        env.writeFile("d/a.xml", old);
    const QByteArray now = "<?xml version=\"1.0\"?><a b=\"1\"/>";
    why = why.arg(QDir::toNativeSeparators(env.path("d")));
    if (cause == "journal") {
        // a commit that is still pending names the file
        env.writeFile("d/.a.xml.lorva-new", "<?xml version=\"1.0\"?><c/>");
        env.writeFile("d/.lorva-commit", "LORVA-COMMIT 2\na.xml .a.xml.lorva-new - - 25\nEND\n");
    }
    const QVector<FileWrite> files{{env.path("d/b.xml"), now, QString(), {}, {}},
                                   {path, now, env.path("d/a.bak"), {}, {}}};
    bool ok = true;
    CommitResult committed = CommitResult::Done;
    QString failed, commitError;
    auto attempt = [&] {
        ok = writeFileAtomic(path, now, env.path("d/a.bak"));
        if (cause != "journal")
            committed = writeFilesAtomic(files, &failed, &commitError);
    };
    if (cause == "chmod") {
        QFile::setPermissions(env.path("d"), QFile::ReadOwner | QFile::ExeOwner);
        {
            ObeyFilePermissions obey;
            attempt();
        }
        QFile::setPermissions(env.path("d"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else if (cause != "journal") {
        const int code = cause == "ENOSPC"   ? ENOSPC
                         : cause == "EDQUOT" ? EDQUOT
                         : cause == "ESTALE" ? ESTALE
                         : cause == "ENOLCK" ? ENOLCK
                                             : EROFS;
        setFileFaultHook([code](const char *step, const QString &) {
            if (strcmp(step, "write") != 0)
                return true;
            errno = code;
            return false;
        });
        attempt();
        setFileFaultHook(nullptr);
    } else {
        attempt();
    }
    QVERIFY(!ok);
    const QString kept = existing ? "Файл остался прежним." : "Файл не создан.";
    QCOMPARE(writeFailureText(path, lastWriteError()),
             "Невозможно создать файл " + path + ": " + why + ". " + kept);
    if (cause != "journal") {
        // a commit of several files: every one of them stayed
        QCOMPARE(committed, CommitResult::NotWritten);
        QCOMPARE(commitError, why);
        QCOMPARE(commitFailureText(failed, commitError, files),
                 "Невозможно создать файл " + failed + ": " + why
                     + ". Файлы b.xml, a.xml остались прежними.");
        QVERIFY(!QFile::exists(env.path("d/b.xml")));
    }
    if (existing)
        QCOMPARE(env.readFile("d/a.xml"), old);
    else
        QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(env.path("d/a.bak")));
}

void TstFileUtil::commitLockOfAnotherKind_data()
{
    // what stands at the name of the commits' lock file instead of it
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("folder") << "folder" << "папка";
    QTest::newRow("socket") << "socket" << "сокет";
    QTest::newRow("dangling link") << "link" << "ссылка";
}

void TstFileUtil::commitLockOfAnotherKind()
{
    // a commit refuses at once, saying what is there (not that another copy
    // writes), and writes nothing; the thing itself is left as it is
    QFETCH(QString, kind);
    QFETCH(QString, said);
    TestEnv env;
    writeOld(env);
    const QString lock = env.path(".lorva-commit.lock");
    const QByteArray name = QFile::encodeName(lock);
    std::unique_ptr<BoundSocket> socket;
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(lock));
    } else if (kind == "socket") {
        socket.reset(new BoundSocket(lock));
        QVERIFY(socket->fd >= 0);
    } else {
        QVERIFY(::symlink("nowhere", name.constData()) == 0);
    }
    QString failed, why;
    QCOMPARE(writeFilesAtomic(threeFiles(env, "new-"), &failed, &why), CommitResult::NotWritten);
    QVERIFY2(why.contains(said) && why.contains(".lorva-commit.lock")
                 && !why.contains("другая копия"),
             qPrintable(why));
    // in Russian: no word of the system's own
    QVERIFY2(!QRegularExpression("[A-Za-z]{3,}").match(why.mid(why.indexOf(".lorva-commit.lock") + 18)).hasMatch(),
             qPrintable(why));
    const QString text = commitFailureText(failed, why, threeFiles(env, "new-"));
    QVERIFY2(!text.contains(" -/"), qPrintable(text));
    QCOMPARE(generation(env), QString("old"));
    struct stat st;
    QVERIFY(::lstat(name.constData(), &st) == 0);
    QVERIFY(kind == "folder" ? S_ISDIR(st.st_mode)
                             : kind == "socket" ? S_ISSOCK(st.st_mode) : S_ISLNK(st.st_mode));
    // the start-up recovery leaves it too and says nothing false
    const FolderRecovery r = recoverFolder(env.path());
    QVERIFY(r.pending.isEmpty() && r.problems.isEmpty());
    QVERIFY(::lstat(name.constData(), &st) == 0);
}

void TstFileUtil::unreadableKeptContentNamed()
{
    // a file of another user that this one may replace (the folder lets it)
    // but not read for the backup: the reason names the file, its owner and
    // its permissions, not the folder
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    TestEnv env;
    writeOld(env);
    const uid_t other = 64001;
    QVERIFY(::chown(QFile::encodeName(env.path("b.xml")).constData(), other, 0) == 0);
    QVERIFY(::chmod(QFile::encodeName(env.path("b.xml")).constData(), 0600) == 0);
    QVERIFY(::chmod(QFile::encodeName(env.path()).constData(), 0777) == 0);
    QString failed, why, single;
    CommitResult result;
    bool written;
    {
        ObeyFilePermissions obey;
        result = writeFilesAtomic(threeFiles(env, "new-"), &failed, &why);
        written = writeFileAtomic(env.path("b.xml"), "new-b", env.path("b.bak"), &single);
    }
    QCOMPARE(result, CommitResult::NotWritten);
    QVERIFY(!written);
    QCOMPARE(failed, env.path("b.xml"));
    for (const QString &w : {why, single}) {
        QVERIFY2(w.contains(env.path("b.xml")) && w.contains("64001") && w.contains("rw-------")
                     && !w.contains("нет права записи в папку"),
                 qPrintable(w));
    }
    QCOMPARE(generation(env), QString("old"));
}

void TstFileUtil::createdFilesFollowTheFolder()
{
    // a folder shared by its group (2775) and a user whose umask is 077:
    // what the writers make there is the group's to read and replace (the
    // single files, the backups, the files and journal of a commit), a file
    // made before without those permissions included once it is rewritten
    TestEnv env;
    QVERIFY(::chmod(QFile::encodeName(env.path()).constData(), 02775) == 0);
    const mode_t mask = ::umask(077);
    writeOld(env);  // the test's own files: 0600
    const bool single = writeFileAtomic(env.path("n.xml"), "n", env.path("n.bak"))
                        && ::chmod(QFile::encodeName(env.path("n.xml")).constData(), 0600) == 0
                        && writeFileAtomic(env.path("n.xml"), "m", env.path("n.bak"));
    // a commit stopped after its commit point leaves its journal and stages
    int renames = 0;
    setFileFaultHook([&](const char *step, const QString &) {
        if (strcmp(step, "rename") == 0 && ++renames == 2)
            throw Killed();
        return true;
    });
    bool killed = false;
    try {
        writeFilesAtomic(threeFiles(env, "new-"));
    } catch (const Killed &) {
        killed = true;
    }
    setFileFaultHook(nullptr);
    auto wrongModes = [&] {
        QStringList wrong;
        for (const QString &f : allFiles(env.path())) {
            struct stat st;
            ::lstat(QFile::encodeName(env.path(f)).constData(), &st);
            const bool own = !QStringList{"a.bak", "b.bak", "c.bak"}.contains(f);
            if (own && (st.st_mode & 0664) != 0664)
                wrong << f + " " + QString::number(st.st_mode & 07777, 8);
        }
        return wrong;
    };
    const QStringList leftByTheKill = allFiles(env.path());
    const QStringList wrongAfterKill = wrongModes();
    recoverFolder(env.path());
    const QStringList wrongAfterRecovery = wrongModes();
    ::umask(mask);
    QVERIFY(single && killed);
    QVERIFY2(leftByTheKill.contains(".lorva-commit"), qPrintable(leftByTheKill.join(", ")));
    QVERIFY2(wrongAfterKill.isEmpty(), qPrintable(wrongAfterKill.join(", ")));
    QVERIFY2(wrongAfterRecovery.isEmpty(), qPrintable(wrongAfterRecovery.join(", ")));
    QCOMPARE(generation(env), QString("new"));
}

QTEST_GUILESS_MAIN(TstFileUtil)
#include "tst_fileutil.moc"
