#include "platform/widgets/LMDOneInstance.h"

// Qt
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

// Standard
#include <algorithm>

// System
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace trosk {

namespace {

// How long a second start keeps trying to reach the first one, which may be
// starting at the same moment and not listen yet.
constexpr int ReachTimeoutMs = 3000;
constexpr int ConnectTimeoutMs = 500;
constexpr int RetryPauseMs = 50;
constexpr int ReplyTimeoutMs = 2000;
// How long the first instance listens to one connection.
constexpr int ServeTimeoutMs = 2000;

bool PeerIsSameUser(QLocalSocket* Socket) {
#ifdef SO_PEERCRED
    ucred Credentials{};
    socklen_t Length = sizeof(Credentials);
    const int Fd = static_cast<int>(Socket->socketDescriptor());
    if (Fd < 0 || getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Credentials, &Length) != 0) return false;
    return Credentials.uid == getuid();
#else
    Q_UNUSED(Socket);
    return true;  // the private directory is the only barrier here
#endif
}

bool ActiveInThisProcess = false;
QString HandOverFile;

// Longest display part of the names: the socket's whole path must stay
// within the 108 bytes of a Unix socket address.
constexpr int MaxDisplayTokenLength = 40;

QByteArray OpenPrefix() { return QByteArrayLiteral("TROSK-OPEN "); }
// Digits of the largest length an open command may announce.
constexpr int MaxLengthDigits = 4;

bool TokenChar(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '.' ||
           C == '-' || C == '_';
}

// Prefix plus Value when Value is plain and short, otherwise prefix plus a
// hash of it: a file name never carries a separator or a control character
// from the environment, and different displays keep different names.
QString Token(const char* Prefix, const QByteArray& Value) {
    const QByteArray Plain = QByteArray(Prefix) + Value;
    const bool Clean = std::all_of(Value.begin(), Value.end(), TokenChar);
    if (Clean && Plain.size() <= MaxDisplayTokenLength) return QString::fromLatin1(Plain);
    const QByteArray Hash =
        QCryptographicHash::hash(Value, QCryptographicHash::Sha256).toHex().left(16);
    return QString::fromLatin1(QByteArray(Prefix) + "h" + Hash);
}

// Ends the event loop as soon as it runs (a quit before exec() is lost).
void QuitWhenLoopRuns(int DelayMs = 0) {
    QTimer::singleShot(DelayMs, QCoreApplication::instance(), [] {
        if (QThread::currentThread()->loopLevel() > 0)
            QCoreApplication::quit();
        else
            QuitWhenLoopRuns(10);
    });
}

}  // namespace

void TLMDOneInstance::SetActiveInProcess(bool On) { ActiveInThisProcess = On; }
bool TLMDOneInstance::ActiveInProcess() { return ActiveInThisProcess; }

void TLMDOneInstance::SetFileToHandOver(const QString& FileName) {
    HandOverFile = FileName.isEmpty() ? QString() : QFileInfo(FileName).absoluteFilePath();
}
QString TLMDOneInstance::FileToHandOver() { return HandOverFile; }

TLMDOneInstance::TLMDOneInstance(QWidget* Window, QObject* Parent)
    : QObject(Parent), FWindow(Window) {}

TLMDOneInstance::~TLMDOneInstance() {
    if (FServer) FServer->close();  // removes the socket file
}

QByteArray TLMDOneInstance::ActivateCommand() { return QByteArrayLiteral("TROSK-ACTIVATE\n"); }
QByteArray TLMDOneInstance::ActivateReply() { return QByteArrayLiteral("OK\n"); }

QByteArray TLMDOneInstance::OpenCommand(const QString& FileName) {
    const QByteArray Path = QFile::encodeName(FileName);
    if (Path.isEmpty() || Path.size() > MaxPathBytes || !Path.startsWith('/') ||
        Path.contains('\0'))
        return {};
    return OpenPrefix() + QByteArray::number(Path.size()) + '\n' + Path;
}

TLMDOneInstance::TVerdict TLMDOneInstance::Parse(const QByteArray& Received, QString* FileName) {
    const QByteArray Activate = ActivateCommand();
    if (Received == Activate) return TVerdict::Activate;
    if (Activate.startsWith(Received)) return TVerdict::Incomplete;
    const QByteArray Prefix = OpenPrefix();
    if (Prefix.startsWith(Received)) return TVerdict::Incomplete;
    if (!Received.startsWith(Prefix)) return TVerdict::Refuse;

    // The length: 1 to MaxLengthDigits decimal digits, no leading zero, then
    // a line end.
    int Pos = Prefix.size();
    int Length = 0;
    int Digits = 0;
    while (Pos < Received.size() && Received[Pos] >= '0' && Received[Pos] <= '9') {
        if (Digits == 0 && Received[Pos] == '0') return TVerdict::Refuse;
        if (++Digits > MaxLengthDigits) return TVerdict::Refuse;
        Length = Length * 10 + (Received[Pos] - '0');
        ++Pos;
    }
    if (Pos == Received.size()) return TVerdict::Incomplete;
    if (Digits == 0 || Received[Pos] != '\n' || Length > MaxPathBytes) return TVerdict::Refuse;
    ++Pos;

    const QByteArray Path = Received.mid(Pos);
    if (Path.size() > Length) return TVerdict::Refuse;  // nothing may follow
    if (!Path.isEmpty() && Path[0] != '/') return TVerdict::Refuse;
    if (Path.contains('\0')) return TVerdict::Refuse;
    if (Path.size() < Length) return TVerdict::Incomplete;
    if (FileName) *FileName = QFile::decodeName(Path);
    return TVerdict::Open;
}

QString TLMDOneInstance::DisplayToken(const QByteArray& X11Display,
                                      const QByteArray& WaylandDisplay) {
    // A Wayland session names its display (its X programs run on a display
    // of that session too); a terminal logged in by ssh -X has only an X one.
    if (!WaylandDisplay.isEmpty()) return Token("wl-", WaylandDisplay);
    if (X11Display.isEmpty()) return QStringLiteral("nodisplay");
    // [host]:number[.screen]: the screens of one server are one desktop, and
    // "unix" is the local host spelled out.
    QByteArray Host = X11Display;
    QByteArray Number;
    const int Colon = X11Display.lastIndexOf(':');
    if (Colon >= 0) {
        Host = X11Display.left(Colon);
        Number = X11Display.mid(Colon + 1);
        const int Dot = Number.indexOf('.');
        const QByteArray Screen = Dot >= 0 ? Number.mid(Dot + 1) : QByteArray();
        const QByteArray Server = Dot >= 0 ? Number.left(Dot) : Number;
        auto AllDigits = [](const QByteArray& Text) {
            return !Text.isEmpty() && std::all_of(Text.begin(), Text.end(),
                                                  [](char C) { return C >= '0' && C <= '9'; });
        };
        if (AllDigits(Server) && (Dot < 0 || AllDigits(Screen))) Number = Server;
        if (Host == "unix") Host.clear();
    }
    if (Colon < 0) return Token("x-", X11Display);
    return Token("x", Host.isEmpty() ? Number : Host + "-" + Number);
}

QString TLMDOneInstance::DisplayToken() {
    return DisplayToken(qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
}

QString TLMDOneInstance::RuntimeDir() {
    const QString Dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (Dir.isEmpty()) return {};
    // Only a directory of our own that nobody else may enter keeps the socket
    // and the lock private.
    struct stat Info {};
    if (stat(QFile::encodeName(Dir).constData(), &Info) != 0) return {};
    if (!S_ISDIR(Info.st_mode) || Info.st_uid != getuid() || (Info.st_mode & 077) != 0) return {};
    return Dir;
}

QString TLMDOneInstance::SocketPath() const {
    return RuntimeDir() +
           QStringLiteral("/%1-%2-%3.socket").arg(FKey).arg(getuid()).arg(DisplayToken());
}

QString TLMDOneInstance::LockPath() const {
    return RuntimeDir() +
           QStringLiteral("/%1-%2-%3.lock").arg(FKey).arg(getuid()).arg(DisplayToken());
}

TLMDOneInstance::TRole TLMDOneInstance::Execute() {
    if (FRole != TRole::Undecided) return FRole;
    if (!FEnabled || !ActiveInThisProcess || RuntimeDir().isEmpty())
        return FRole = TRole::Unguarded;

    FLock = std::make_unique<QLockFile>(LockPath());
    // Stale only when its process is gone, never by age: a long run keeps it.
    FLock->setStaleLockTime(0);
    if (FLock->tryLock(0)) {
        // The directory already keeps others out; the file need not invite them.
        QFile::setPermissions(LockPath(), QFile::ReadOwner | QFile::WriteOwner);
        // Only the lock holder touches the socket file, so a file left by a
        // crashed instance can be removed safely.
        QLocalServer::removeServer(SocketPath());
        FServer = new QLocalServer(this);
        FServer->setSocketOptions(QLocalServer::UserAccessOption);
        connect(FServer, &QLocalServer::newConnection, this, &TLMDOneInstance::NewConnection);
        FServer->listen(SocketPath());  // if this fails we simply cannot be reached
        return FRole = TRole::First;
    }
    if (FLock->error() != QLockFile::LockFailedError) {
        FLock.reset();
        return FRole = TRole::Unguarded;
    }
    FLock.reset();
    AskFirstInstance();  // found or not, a second start ends
    return FRole = TRole::Second;
}

bool TLMDOneInstance::EndSecondStart() {
    if (Execute() != TRole::Second) return false;
    if (FWindow) FWindow->setAttribute(Qt::WA_DontShowOnScreen);
    QuitWhenLoopRuns();
    return true;
}

bool TLMDOneInstance::AskFirstInstance() {
    QElapsedTimer Clock;
    Clock.start();
    while (Clock.elapsed() < ReachTimeoutMs) {
        QLocalSocket Socket;
        Socket.connectToServer(SocketPath());
        if (Socket.waitForConnected(ConnectTimeoutMs)) {
            // A path that cannot be sent (longer than any the system opens)
            // still brings the first instance forward.
            const QByteArray Open = OpenCommand(HandOverFile);
            Socket.write(Open.isEmpty() ? ActivateCommand() : Open);
            if (!Socket.waitForBytesWritten(ReplyTimeoutMs)) return false;
            QByteArray Reply;
            while (Reply.size() < ActivateReply().size() && Socket.waitForReadyRead(ReplyTimeoutMs))
                Reply += Socket.readAll();
            return Reply.startsWith(ActivateReply());
        }
        QThread::msleep(RetryPauseMs);
    }
    return false;
}

void TLMDOneInstance::NewConnection() {
    while (QLocalSocket* Socket = FServer->nextPendingConnection()) Serve(Socket);
}

void TLMDOneInstance::Serve(QLocalSocket* Socket) {
    connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
    if (!PeerIsSameUser(Socket)) {
        Socket->abort();
        Socket->deleteLater();
        return;
    }
    QTimer::singleShot(ServeTimeoutMs, Socket, [Socket] {
        Socket->abort();
        Socket->deleteLater();
    });
    auto Received = std::make_shared<QByteArray>();
    // The longest command there is, plus one byte to see anything after it.
    const qint64 Limit = OpenPrefix().size() + MaxLengthDigits + 1 + MaxPathBytes + 1;
    connect(Socket, &QLocalSocket::readyRead, this, [this, Socket, Received, Limit] {
        *Received += Socket->read(Limit - Received->size());
        QString FileName;
        const TVerdict Verdict = Parse(*Received, &FileName);
        if (Verdict == TVerdict::Incomplete) return;
        if (Verdict == TVerdict::Refuse) {  // anything else: ignored
            Socket->abort();
            Socket->deleteLater();
            return;
        }
        Socket->write(ActivateReply());
        Socket->flush();
        BringForward(FWindow);
        emit Activated();
        // Opened from the event loop: a load and its error box must not run
        // inside this socket's notification.
        if (Verdict == TVerdict::Open)
            QTimer::singleShot(0, this, [this, FileName] { emit OpenRequested(FileName); });
        Socket->disconnectFromServer();
    });
}

void TLMDOneInstance::BringForward(QWidget* Window) {
    if (!Window) return;
    if (Window->isMinimized()) {
        Window->setWindowState(Window->windowState() & ~Qt::WindowMinimized);
        Window->show();
    }
    if (!Window->isVisible()) return;
    Window->raise();
    Window->activateWindow();
}

}  // namespace trosk
