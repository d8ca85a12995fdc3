// The single-instance guard: a second start brings the running instance
// forward, hands it the file it was asked to open, and ends itself without a
// message. One instance per user and desktop (display).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QWidget;

namespace trosk {

// How it works: the first instance holds a lock file and listens on a local
// socket, both in the user's private runtime directory (mode 0700) and named
// after the user id and the display, so another user's instance is neither
// seen nor reached, and a second desktop of the same user (another login,
// ssh -X) gets an instance of its own. Whoever wins the lock is the first
// instance; a lock left by a crashed instance is recognised as stale and
// taken over, and the socket file it left is removed before listening.
// A second start sends one of two strictly formed commands, only after the
// peer's credentials show the same user: "come forward", or "come forward
// and open this absolute path" (length-prefixed, bounded); anything else on
// the socket is dropped.
class TLMDOneInstance : public QObject {
    Q_OBJECT

public:
    enum class TRole { Undecided, First, Second, Unguarded };

    // Window: the window the first instance brings forward when asked.
    explicit TLMDOneInstance(QWidget* Window, QObject* Parent = nullptr);
    ~TLMDOneInstance() override;

    // Off until the program's start-up turns it on, so that windows built by
    // tests meet neither a running TROSK nor each other.
    static void SetActiveInProcess(bool On);
    static bool ActiveInProcess();

    // The file this start was asked to open. A second start hands it to the
    // first instance; it is made absolute here, since the first instance
    // runs in another working directory. Empty: nothing to hand over.
    static void SetFileToHandOver(const QString& FileName);
    static QString FileToHandOver();

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool On) { FEnabled = On; }

    // Name the lock and the socket are built from ("trosk" unless set).
    QString Key() const { return FKey; }
    void SetKey(const QString& Key) { FKey = Key; }

    // Decides once per start. Second: another instance runs; it has been
    // asked to come forward (if it could be reached) and the caller should
    // end. Unguarded: no private runtime directory, or the guard is off (for
    // this object or the process); the
    // program runs as if it were the only one.
    TRole Execute();
    TRole Role() const { return FRole; }

    // What Execute does for the program's main window: on a second start the
    // window is kept off the screen and the event loop is asked to end as soon
    // as it runs. Returns true when this start ends.
    bool EndSecondStart();

    // Brings the window forward: restored when minimised, raised, activated.
    static void BringForward(QWidget* Window);

    // The private directory and the names used in it.
    static QString RuntimeDir();
    QString SocketPath() const;
    QString LockPath() const;

    // The desktop this process shows on, as it goes into the names: the
    // Wayland display when one is set, otherwise the X display (":0",
    // ":0.0" and "unix:0" are one display). Only letters, digits, ".", "-"
    // and "_"; a value with other characters or too long for a socket name
    // becomes a hash of itself. "nodisplay" when neither is set.
    static QString DisplayToken(const QByteArray& X11Display, const QByteArray& WaylandDisplay);
    static QString DisplayToken();  // from this process's environment

    // The commands a second start sends, and the reply. An open command is
    // "TROSK-OPEN <n>\n" followed by exactly n bytes of an absolute path
    // (n from 1 to MaxPathBytes, no leading zero); empty when FileName is
    // not absolute, too long or holds a NUL.
    static constexpr int MaxPathBytes = 4096;
    static QByteArray ActivateCommand();
    static QByteArray OpenCommand(const QString& FileName);
    static QByteArray ActivateReply();

    // What a first instance makes of the bytes received so far.
    enum class TVerdict { Incomplete, Activate, Open, Refuse };
    static TVerdict Parse(const QByteArray& Received, QString* FileName = nullptr);

signals:
    // The first instance was asked to come forward and has done so.
    void Activated();
    // ... and to open this file (absolute); delivered from the event loop
    // after the sender has had its reply.
    void OpenRequested(const QString& FileName);

private:
    void NewConnection();
    void Serve(QLocalSocket* Socket);
    bool AskFirstInstance();

    QPointer<QWidget> FWindow;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
    QString FKey = QStringLiteral("trosk");
    bool FEnabled = true;
    TRole FRole = TRole::Undecided;
};

}  // namespace trosk
