// The single-instance guard with real processes: a second start, a minimised
// first instance, what a crashed instance leaves behind, starts at the same
// moment, one instance per display, handing a file over, privacy of the
// socket, and what the socket accepts.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/widgets/LMDOneInstance.h"

namespace trosk {
namespace {

constexpr int StartTimeoutMs = 20000;

// The display every process of these tests runs on unless a test says
// otherwise, and its part of the socket's and lock's names.
const char* const TestDisplay = ":7";
const char* const TestDisplayToken = "x7";

// The environment of a started process: its own runtime directory, the
// offscreen platform, and a known display (a Wayland display of the
// session running the tests would otherwise take part in the names).
QProcessEnvironment ProcessEnvironment(
    const QString& RuntimeDir, const std::vector<std::pair<QString, QString>>& Overrides = {}) {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeDir);
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(TestDisplay));
    Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    for (const auto& [Name, Value] : Overrides) {
        if (Value.isNull())
            Env.remove(Name);
        else
            Env.insert(Name, Value);
    }
    return Env;
}

// A private runtime directory for one test: the guard of every process the
// test starts lives there, so tests cannot meet each other or a real TROSK.
class TRuntimeDir {
public:
    TRuntimeDir() {
        QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool Valid() const { return FDir.isValid(); }
    QString Path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
};

struct TProbe {
    std::unique_ptr<QProcess> Process = std::make_unique<QProcess>();
    QByteArray Out;

    void Read() { Out += Process->readAllStandardOutput(); }
    bool WaitFor(const QByteArray& Text, int TimeoutMs = StartTimeoutMs) {
        QElapsedTimer Clock;
        Clock.start();
        Read();
        while (!Out.contains(Text) && Clock.elapsed() < TimeoutMs) {
            Process->waitForReadyRead(50);
            Read();
        }
        return Out.contains(Text);
    }
    int Count(const QByteArray& Text) const { return static_cast<int>(Out.count(Text)); }
    bool WaitForCount(const QByteArray& Text, int N, int TimeoutMs = StartTimeoutMs) {
        QElapsedTimer Clock;
        Clock.start();
        Read();
        while (Count(Text) < N && Clock.elapsed() < TimeoutMs) {
            Process->waitForReadyRead(50);
            Read();
        }
        return Count(Text) >= N;
    }
    bool Finish(int TimeoutMs = StartTimeoutMs) {
        const bool Done = Process->waitForFinished(TimeoutMs);
        Read();
        return Done;
    }
    void Quit() {
        if (Process->state() == QProcess::NotRunning) return;
        Process->write("quit\n");
        if (!Finish(5000)) {
            Process->kill();
            Process->waitForFinished(5000);
        }
    }
    ~TProbe() {
        if (Process && Process->state() != QProcess::NotRunning) {
            Process->kill();
            Process->waitForFinished(5000);
        }
    }
};

class OneInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Runtime.Valid()); }

    std::unique_ptr<TProbe> StartIn(const QString& RuntimeDir, const QStringList& Extra = {},
                                    const std::vector<std::pair<QString, QString>>& Overrides = {},
                                    const QString& WorkingDir = {}) {
        auto Probe = std::make_unique<TProbe>();
        Probe->Process->setProcessEnvironment(ProcessEnvironment(RuntimeDir, Overrides));
        if (!WorkingDir.isEmpty()) Probe->Process->setWorkingDirectory(WorkingDir);
        Probe->Process->start(QStringLiteral(AIDS_PROBE), QStringList{Key} + Extra);
        return Probe;
    }
    std::unique_ptr<TProbe> Start(const QStringList& Extra = {}) {
        return StartIn(Runtime.Path(), Extra);
    }
    // A start on another display (DISPLAY, WAYLAND_DISPLAY: a null value
    // leaves the variable out).
    std::unique_ptr<TProbe> StartOn(const QString& X11, const QString& Wayland = QString()) {
        return StartIn(
            Runtime.Path(), {},
            {{QStringLiteral("DISPLAY"), X11}, {QStringLiteral("WAYLAND_DISPLAY"), Wayland}});
    }

    QString File(const char* Suffix) const {
        return Runtime.Path() + QStringLiteral("/%1-%2-%3.%4")
                                    .arg(Key)
                                    .arg(getuid())
                                    .arg(QLatin1String(TestDisplayToken), QLatin1String(Suffix));
    }

    TRuntimeDir Runtime;
    QString Key = QStringLiteral("probe");
};

TEST_F(OneInstanceTest, SecondStartBringsTheFirstForwardAndEndsQuietly) {
    auto First = Start();
    ASSERT_TRUE(First->WaitFor("first\n")) << First->Out.constData();

    auto Second = Start();
    ASSERT_TRUE(Second->Finish());
    EXPECT_EQ(Second->Process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Second->Process->exitCode(), 0);
    // Its window never reached the screen, and its event loop ended at once.
    EXPECT_EQ(Second->Out, QByteArray("second\nkept off screen\nended\n"));
    EXPECT_TRUE(First->WaitFor("activated normal\n"));
    EXPECT_EQ(First->Process->state(), QProcess::Running);

    // A clean end leaves nothing behind: the next start is a first one.
    First->Quit();
    EXPECT_TRUE(First->Out.contains("ended\n"));
    EXPECT_FALSE(QFile::exists(File("lock")));
    auto Next = Start();
    EXPECT_TRUE(Next->WaitFor("first\n")) << Next->Out.constData();
    Next->Quit();
}

TEST_F(OneInstanceTest, AMinimisedFirstInstanceIsRestored) {
    auto First = Start({QStringLiteral("--minimized")});
    ASSERT_TRUE(First->WaitFor("first\n"));
    auto Second = Start();
    ASSERT_TRUE(Second->Finish()) << Second->Out.constData() << "|" << First->Out.constData();
    EXPECT_EQ(Second->Process->exitCode(), 0);
    EXPECT_TRUE(First->WaitFor("activated normal\n")) << First->Out.constData();
    First->Quit();
}

TEST_F(OneInstanceTest, WhatACrashedInstanceLeftDoesNotBlockTheNextStart) {
    auto Crashed = Start();
    ASSERT_TRUE(Crashed->WaitFor("first\n"));
    Crashed->Process->kill();  // SIGKILL: no chance to clean up
    ASSERT_TRUE(Crashed->Process->waitForFinished(5000));
    ASSERT_TRUE(QFile::exists(File("lock")));
    ASSERT_TRUE(QFile::exists(File("socket")));

    auto Next = Start();
    ASSERT_TRUE(Next->WaitFor("first\n")) << Next->Out.constData();
    // And it is reachable on the socket it made anew.
    auto Second = Start();
    ASSERT_TRUE(Second->Finish());
    EXPECT_TRUE(Second->Out.startsWith("second\n"));
    EXPECT_TRUE(Next->WaitFor("activated normal\n"));
    Next->Quit();
}

TEST_F(OneInstanceTest, StartsAtTheSameMomentEndWithExactlyOneRunning) {
    constexpr int Count = 4;
    std::vector<std::unique_ptr<TProbe>> Probes;
    for (int I = 0; I < Count; ++I) Probes.push_back(Start());

    int Firsts = 0;
    int Seconds = 0;
    TProbe* Survivor = nullptr;
    for (auto& Probe : Probes) {
        ASSERT_TRUE(Probe->WaitFor("\n")) << "no role";
        if (Probe->Out.startsWith("first\n")) {
            ++Firsts;
            Survivor = Probe.get();
        } else if (Probe->Out.startsWith("second\n")) {
            ++Seconds;
            ASSERT_TRUE(Probe->Finish());
            EXPECT_EQ(Probe->Process->exitCode(), 0);
        }
    }
    EXPECT_EQ(Firsts, 1);
    EXPECT_EQ(Seconds, Count - 1);
    ASSERT_NE(Survivor, nullptr);
    EXPECT_EQ(Survivor->Process->state(), QProcess::Running);
    // Every second start reached it.
    QElapsedTimer Clock;
    Clock.start();
    while (Survivor->Count("activated") < Count - 1 && Clock.elapsed() < StartTimeoutMs)
        Survivor->WaitFor("#", 100);
    EXPECT_EQ(Survivor->Count("activated"), Count - 1);
    Survivor->Quit();
}

TEST_F(OneInstanceTest, SocketAndLockArePrivateToTheUser) {
    auto First = Start();
    ASSERT_TRUE(First->WaitFor("first\n"));
    for (const char* Suffix : {"socket", "lock"}) {
        struct stat Info {};
        ASSERT_EQ(stat(QFile::encodeName(File(Suffix)).constData(), &Info), 0) << Suffix;
        EXPECT_EQ(Info.st_uid, getuid()) << Suffix;
        EXPECT_EQ(Info.st_mode & 077, 0u) << Suffix << " mode " << std::oct << Info.st_mode;
    }
    struct stat Info {};
    ASSERT_EQ(stat(QFile::encodeName(File("socket")).constData(), &Info), 0);
    EXPECT_TRUE(S_ISSOCK(Info.st_mode));
    ASSERT_EQ(stat(QFile::encodeName(Runtime.Path()).constData(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0700u);

    // Another user has a runtime directory of their own: a start there finds
    // nothing of ours and runs as a first instance.
    TRuntimeDir Other;
    auto Stranger = StartIn(Other.Path());
    EXPECT_TRUE(Stranger->WaitFor("first\n")) << Stranger->Out.constData();
    EXPECT_EQ(First->Count("activated"), 0);
    Stranger->Quit();
    First->Quit();
}

// The program itself: its window is built, the guard acts, a second start
// ends on its own with success while the first runs on; a start on another
// display runs as well.
TEST_F(OneInstanceTest, TheProgramItselfRunsOncePerDisplay) {
    auto Run = [this](const QString& Display = QString::fromLatin1(TestDisplay)) {
        auto Program = std::make_unique<TProbe>();
        Program->Process->setProcessEnvironment(
            ProcessEnvironment(Runtime.Path(), {{QStringLiteral("DISPLAY"), Display}}));
        Program->Process->start(QStringLiteral(TROSK_BINARY), QStringList());
        return Program;
    };
    const QString Socket =
        Runtime.Path() + QStringLiteral("/trosk-%1-%2.socket").arg(getuid()).arg(TestDisplayToken);
    auto First = Run();
    QElapsedTimer Clock;
    Clock.start();
    while (!QFile::exists(Socket) && Clock.elapsed() < StartTimeoutMs) QTest::qWait(50);
    ASSERT_TRUE(QFile::exists(Socket));

    auto Second = Run();
    ASSERT_TRUE(Second->Finish());
    EXPECT_EQ(Second->Process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Second->Process->exitCode(), 0);
    EXPECT_EQ(First->Process->state(), QProcess::Running);

    auto Elsewhere = Run(QStringLiteral(":8"));
    const QString OtherSocket =
        Runtime.Path() + QStringLiteral("/trosk-%1-x8.socket").arg(getuid());
    Clock.restart();
    while (!QFile::exists(OtherSocket) && Clock.elapsed() < StartTimeoutMs &&
           Elsewhere->Process->state() != QProcess::NotRunning)
        QTest::qWait(50);
    EXPECT_TRUE(QFile::exists(OtherSocket));
    EXPECT_EQ(Elsewhere->Process->state(), QProcess::Running);
    for (TProbe* Program : {First.get(), Elsewhere.get()}) {
        Program->Process->terminate();
        Program->Process->waitForFinished(5000);
    }
}

// A second login or an ssh -X session of the same user is another desktop:
// it gets an instance of its own. Other spellings of the same display meet
// the instance already there.
TEST_F(OneInstanceTest, EachDisplayHasItsOwnInstance) {
    auto First = Start();  // on :7
    ASSERT_TRUE(First->WaitFor("first\n")) << First->Out.constData();

    struct TCase {
        const char* X11;
        const char* Wayland;  // nullptr: not set
        bool OwnInstance;
    };
    const TCase Cases[] = {
        {":8", nullptr, true},              // a second login
        {"localhost:10.0", nullptr, true},  // ssh -X
        {":7", "wayland-1", true},          // a Wayland session names its display
        {":7.0", nullptr, false},           // screen 0 of the same server
        {"unix:7", nullptr, false},         // the local host spelled out
    };
    int HandedOver = 0;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.X11) + " / " + (Case.Wayland ? Case.Wayland : "-"));
        auto Other = StartOn(QString::fromLatin1(Case.X11),
                             Case.Wayland ? QString::fromLatin1(Case.Wayland) : QString());
        ASSERT_TRUE(Other->WaitFor("\n")) << "no role";
        if (Case.OwnInstance) {
            EXPECT_TRUE(Other->Out.startsWith("first\n")) << Other->Out.constData();
            Other->Quit();
        } else {
            EXPECT_TRUE(Other->Out.startsWith("second\n")) << Other->Out.constData();
            EXPECT_TRUE(Other->Finish());
            ++HandedOver;
            EXPECT_TRUE(First->WaitForCount("activated normal\n", HandedOver));
        }
    }
    EXPECT_EQ(First->Count("activated"), HandedOver);
    First->Quit();
}

// A second start hands its file over as an absolute path, made from its own
// working directory; the first instance is told to open it and comes forward.
TEST_F(OneInstanceTest, ASecondStartHandsItsFileOverAsAnAbsolutePath) {
    auto First = Start();
    ASSERT_TRUE(First->WaitFor("first\n"));

    QTemporaryDir Elsewhere;
    ASSERT_TRUE(Elsewhere.isValid());
    ASSERT_TRUE(QDir(Elsewhere.path()).mkpath(QStringLiteral("Bilder mit Ümlaut")));
    const QString Relative = QStringLiteral("Bilder mit Ümlaut/Jupiter 2026.png");
    auto Second =
        StartIn(Runtime.Path(), {QStringLiteral("--file=") + Relative}, {}, Elsewhere.path());
    ASSERT_TRUE(Second->Finish());
    EXPECT_EQ(Second->Process->exitCode(), 0);
    EXPECT_TRUE(Second->Out.startsWith("second\n"));

    const QByteArray Expected =
        ("open " + QDir(Elsewhere.path()).filePath(Relative) + "\n").toUtf8();
    ASSERT_TRUE(First->WaitFor(Expected)) << First->Out.constData();
    EXPECT_TRUE(First->Out.contains("activated normal\n"));
    // Brought forward before the file is opened.
    EXPECT_LT(First->Out.indexOf("activated"), First->Out.indexOf("open "));
    // A start without a file only brings it forward.
    auto Plain = Start();
    ASSERT_TRUE(Plain->Finish());
    EXPECT_TRUE(First->WaitForCount("activated normal\n", 2));
    EXPECT_EQ(First->Count("open "), 1);
    First->Quit();
}

// In-process: the first instance answers only its one command.
class OneInstanceSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Runtime.Valid());
        FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime.Path()));
        TLMDOneInstance::SetActiveInProcess(true);
    }
    void TearDown() override {
        TLMDOneInstance::SetActiveInProcess(false);
        qputenv("XDG_RUNTIME_DIR", FOldRuntime);
    }

    // Sends Data and waits until the first instance has had its say.
    static QByteArray Exchange(const QString& Path, const QByteArray& Data) {
        QLocalSocket Socket;
        Socket.connectToServer(Path);
        if (!Socket.waitForConnected(2000)) return "no connection";
        Socket.write(Data);
        Socket.flush();
        QByteArray Reply;
        QElapsedTimer Clock;
        Clock.start();
        while (Socket.state() == QLocalSocket::ConnectedState && Clock.elapsed() < 5000) {
            QTest::qWait(10);
            Reply += Socket.readAll();
        }
        Reply += Socket.readAll();
        return Reply;
    }

    TRuntimeDir Runtime;

private:
    QByteArray FOldRuntime;
};

TEST_F(OneInstanceSocketTest, OnlyTheFixedCommandActivates) {
    QWidget Window;
    Window.show();
    Window.showMinimized();
    TLMDOneInstance Guard(&Window);
    Guard.SetKey(QStringLiteral("socket-test"));
    ASSERT_EQ(Guard.Execute(), TLMDOneInstance::TRole::First);
    EXPECT_EQ(Guard.Execute(), TLMDOneInstance::TRole::First);  // decided once
    QSignalSpy Activated(&Guard, &TLMDOneInstance::Activated);

    for (const QByteArray& Junk : {QByteArray("HELLO\n"), QByteArray("TROSK-ACTIVATE\nmore"),
                                   QByteArray("trosk-activate\n"), QByteArray(4096, 'A')}) {
        EXPECT_EQ(Exchange(Guard.SocketPath(), Junk), QByteArray()) << Junk.left(20).constData();
        EXPECT_EQ(Activated.count(), 0);
    }
    EXPECT_TRUE(Window.isMinimized());

    EXPECT_EQ(Exchange(Guard.SocketPath(), TLMDOneInstance::ActivateCommand()),
              TLMDOneInstance::ActivateReply());
    EXPECT_EQ(Activated.count(), 1);
    EXPECT_FALSE(Window.isMinimized());
}

TEST_F(OneInstanceSocketTest, ASilentPeerIsDroppedAndTheGuardStaysReachable) {
    QWidget Window;
    TLMDOneInstance Guard(&Window);
    Guard.SetKey(QStringLiteral("silent-test"));
    ASSERT_EQ(Guard.Execute(), TLMDOneInstance::TRole::First);
    QLocalSocket Silent;
    Silent.connectToServer(Guard.SocketPath());
    ASSERT_TRUE(Silent.waitForConnected(2000));
    QTRY_COMPARE_WITH_TIMEOUT(Silent.state(), QLocalSocket::UnconnectedState, 10000);
    QSignalSpy Activated(&Guard, &TLMDOneInstance::Activated);
    EXPECT_EQ(Exchange(Guard.SocketPath(), TLMDOneInstance::ActivateCommand()),
              TLMDOneInstance::ActivateReply());
    EXPECT_EQ(Activated.count(), 1);
}

TEST_F(OneInstanceSocketTest, GuardIsOffUntilTheProgramTurnsItOn) {
    TLMDOneInstance::SetActiveInProcess(false);
    QWidget Window;
    TLMDOneInstance Guard(&Window);
    Guard.SetKey(QStringLiteral("off-test"));
    EXPECT_EQ(Guard.Execute(), TLMDOneInstance::TRole::Unguarded);
    EXPECT_FALSE(QFile::exists(Guard.LockPath()));
}

TEST_F(OneInstanceSocketTest, DisabledGuardDoesNothing) {
    QWidget Window;
    TLMDOneInstance Guard(&Window);
    Guard.SetKey(QStringLiteral("disabled-test"));
    Guard.SetEnabled(false);
    EXPECT_EQ(Guard.Execute(), TLMDOneInstance::TRole::Unguarded);
    EXPECT_FALSE(Guard.EndSecondStart());
    EXPECT_FALSE(QFile::exists(Guard.LockPath()));
}

TEST_F(OneInstanceSocketTest, AnOpenCommandOpensTheFileAfterTheReply) {
    QWidget Window;
    Window.show();
    Window.showMinimized();
    TLMDOneInstance Guard(&Window);
    Guard.SetKey(QStringLiteral("open-test"));
    ASSERT_EQ(Guard.Execute(), TLMDOneInstance::TRole::First);
    QSignalSpy Activated(&Guard, &TLMDOneInstance::Activated);
    QSignalSpy Opened(&Guard, &TLMDOneInstance::OpenRequested);

    const QString Path = QStringLiteral("/home/sternfreund/Bilder/Mars 2026-12-15 ö.tif");
    const QByteArray Command = TLMDOneInstance::OpenCommand(Path);
    EXPECT_EQ(Command, "TROSK-OPEN " + QByteArray::number(QFile::encodeName(Path).size()) + "\n" +
                           QFile::encodeName(Path));
    EXPECT_EQ(Exchange(Guard.SocketPath(), Command), TLMDOneInstance::ActivateReply());
    EXPECT_EQ(Activated.count(), 1);
    EXPECT_FALSE(Window.isMinimized());
    QTRY_COMPARE(Opened.count(), 1);
    EXPECT_EQ(Opened.at(0).at(0).toString(), Path);

    // Malformed or unsafe open commands: dropped without a reply, nothing
    // opened, and the guard stays reachable.
    const QByteArray Long(TLMDOneInstance::MaxPathBytes + 1, 'a');
    for (const QByteArray& Junk :
         {QByteArray("TROSK-OPEN 3\nabc"), QByteArray("TROSK-OPEN 4\n/abcde"),
          QByteArray("TROSK-OPEN 0\n"), QByteArray("TROSK-OPEN 04\n/abc"),
          QByteArray("TROSK-OPEN -4\n/abc"), QByteArray("TROSK-OPEN \n"),
          QByteArray("TROSK-OPEN 4 \n/abc"), QByteArray("TROSK-OPEN 4\n/a\0c", 17),
          "TROSK-OPEN 4097\n/" + Long, "TROSK-OPEN 99999\n/" + Long}) {
        EXPECT_EQ(Exchange(Guard.SocketPath(), Junk), QByteArray()) << Junk.left(24).constData();
    }
    QTest::qWait(20);
    EXPECT_EQ(Activated.count(), 1);
    EXPECT_EQ(Opened.count(), 1);
    EXPECT_EQ(Exchange(Guard.SocketPath(), TLMDOneInstance::ActivateCommand()),
              TLMDOneInstance::ActivateReply());
    EXPECT_EQ(Activated.count(), 2);
}

// The commands a second start can send: only absolute paths of a size the
// system can open, without NUL bytes.
TEST(OneInstanceCommandTest, OnlySendablePathsMakeAnOpenCommand) {
    struct TCase {
        QString Path;
        bool Sendable;
    };
    const TCase Cases[] = {
        {QStringLiteral("/a.jpg"), true},
        {QStringLiteral("/Bilder/Saturn mit Ring.FITS"), true},
        {QStringLiteral("/") + QString(TLMDOneInstance::MaxPathBytes - 1, QLatin1Char('x')), true},
        {QStringLiteral("/") + QString(TLMDOneInstance::MaxPathBytes, QLatin1Char('x')), false},
        {QStringLiteral("a.jpg"), false},
        {QStringLiteral("../a.jpg"), false},
        {QString(), false},
        {QStringLiteral("/a") + QChar(0) + QStringLiteral("b"), false},
    };
    for (const TCase& Case : Cases) {
        const QByteArray Command = TLMDOneInstance::OpenCommand(Case.Path);
        EXPECT_EQ(!Command.isEmpty(), Case.Sendable) << Case.Path.left(40).toStdString();
        if (!Case.Sendable) continue;
        QString Back;
        EXPECT_EQ(TLMDOneInstance::Parse(Command, &Back), TLMDOneInstance::TVerdict::Open);
        EXPECT_EQ(Back, Case.Path);
        // Every shorter piece of it is still incomplete, never taken early.
        for (int Cut : {1, 5, 11, 12, static_cast<int>(Command.size()) - 1})
            EXPECT_EQ(TLMDOneInstance::Parse(Command.left(Cut)),
                      TLMDOneInstance::TVerdict::Incomplete)
                << Cut;
    }
}

TEST(OneInstanceCommandTest, ParseTellsEachCommandAndRefusesTheRest) {
    using V = TLMDOneInstance::TVerdict;
    const std::pair<QByteArray, V> Cases[] = {
        {"TROSK-ACTIVATE\n", V::Activate},
        {"TROSK-ACT", V::Incomplete},
        {"", V::Incomplete},
        {"TROSK-OPEN 6\n/a.jpg", V::Open},
        {"TROSK-OPEN 6\n/a.j", V::Incomplete},
        {"TROSK-OPEN 40", V::Incomplete},
        {"TROSK-OPEN 4096", V::Incomplete},
        {"TROSK-OPEN 40960", V::Refuse},   // more digits than any allowed length
        {"TROSK-OPEN 4097\n", V::Refuse},  // longer than any path the system opens
        {"TROSK-OPEN 6\n/a.jpgX", V::Refuse},
        {"TROSK-OPEN 6\na.jpg!", V::Refuse},
        {"TROSK-OPEN 6\r\n/a.jpg", V::Refuse},
        {"TROSK-OPEN +6\n/a.jpg", V::Refuse},
        {"TROSK-ACTIVATE\nTROSK-OPEN 6\n/a.jpg", V::Refuse},
        {"trosk-open 6\n/a.jpg", V::Refuse},
        {"GET / HTTP/1.0\r\n", V::Refuse},
    };
    for (const auto& [Bytes, Verdict] : Cases)
        EXPECT_EQ(TLMDOneInstance::Parse(Bytes), Verdict) << Bytes.constData();
}

// The display part of the names: one per desktop, and never anything that
// could leave the runtime directory or overflow a socket address.
TEST(OneInstanceDisplayTest, TokenNamesTheDisplayAndIsSafeInAFileName) {
    struct TCase {
        QByteArray X11;
        QByteArray Wayland;
        QString Token;  // empty: a hash, checked for shape only
    };
    const TCase Cases[] = {
        {":0", "", QStringLiteral("x0")},
        {":0.0", "", QStringLiteral("x0")},
        {":0.1", "", QStringLiteral("x0")},
        {"unix:0", "", QStringLiteral("x0")},
        {":1", "", QStringLiteral("x1")},
        {"localhost:10.0", "", QStringLiteral("xlocalhost-10")},
        {"", "wayland-0", QStringLiteral("wl-wayland-0")},
        {":0", "wayland-1", QStringLiteral("wl-wayland-1")},
        {"", "", QStringLiteral("nodisplay")},
        {"../../etc/passwd:0", "", QString()},
        {"", "/run/user/1000/wayland-0", QString()},
        {"x:0\n", "", QString()},
        {QByteArray(200, 'h') + ":0", "", QString()},
    };
    QStringList Seen;
    for (const TCase& Case : Cases) {
        const QString Token = TLMDOneInstance::DisplayToken(Case.X11, Case.Wayland);
        SCOPED_TRACE((Case.X11 + " / " + Case.Wayland).toStdString());
        if (!Case.Token.isEmpty()) {
            EXPECT_EQ(Token, Case.Token);
        } else {
            EXPECT_NE(Token.indexOf(QLatin1Char('h')), -1);
            Seen << Token;
        }
        EXPECT_FALSE(Token.isEmpty());
        EXPECT_LE(Token.size(), 40);
        const QString Allowed =
            QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_");
        for (QChar C : Token) EXPECT_TRUE(Allowed.contains(C)) << Token.toStdString();
    }
    // Different odd displays keep different names.
    Seen.removeDuplicates();
    EXPECT_EQ(Seen.size(), 4);
}

}  // namespace
}  // namespace trosk
