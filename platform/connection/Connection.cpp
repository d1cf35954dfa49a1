/*
 * Publishes a root object under a name as a Unix socket file, and takes it down again.
 * Registration claims the name first, by a lock file or a name with the pid in it and then by the
 * process-wide set of paths, and only then binds the socket and hands it to a ConnectionServer.
 * invalidate undoes this in an order that keeps a successor's socket from being removed. The set
 * is shared by all connections of the process and has its own mutex.
 */
#include "platform/connection/Connection.h"

#include "platform/connection/ConnectionServer.h"
#include "platform/connection/DistantObject.h"
#include "platform/connection/SocketDirectory.h"
#include "platform/connection/System.h"
#include "platform/core/Class.h"
#include "platform/core/String.h"

#include <cerrno>
#include <mutex>
#include <set>
#include <unistd.h>

namespace platform {

using namespace ipc;

namespace {

// The socket files this process serves, so one name is not registered twice.
struct Registered {
    std::mutex lock;
    std::set<std::string> paths;
};

// Allocated once and never freed, so a Connection destroyed while the process exits can still lock
// the set and erase its path.
Registered& registered()
{
    static Registered* r = new Registered;
    return *r;
}

const Class& connectionClass = Class::define<Connection>("Connection");

} // namespace

Ref<Connection> Connection::registerName(const String& name, Ref<Object> rootObject, Scope scope, std::string* failure)
{
    auto fail = [&](std::string why) -> Ref<Connection> {
        if (failure)
            *failure = std::move(why);
        return {};
    };
    if (!rootObject)
        return fail("no root object to register");
    std::string error;
    std::string dir = SocketDirectory::ensure(error);
    if (dir.empty())
        return fail(error);

    SocketDirectory::removeStaleInstanceSockets(dir);

    FileDescriptor lock;
    std::string fileName;
    if (scope == Scope::NameAlone) {
        // Taken before any socket file of this name is touched: a live host holding the lock makes
        // this fail with EWOULDBLOCK while its socket is still in place.
        auto locked = System::lockFile(dir + "/" + SocketDirectory::lockFileName(name.view()));
        if (!locked) {
            if (locked.error().code == EWOULDBLOCK)
                return fail("the name \"" + name.utf8() + "\" is already registered by a running host");
            return fail(locked.error().describe());
        }
        lock = locked.release();
        fileName = SocketDirectory::sharedFileName(name.view());
    } else {
        fileName = SocketDirectory::instanceFileName(name.view(), ::getpid());
    }
    std::string path = dir + "/" + fileName;
    {
        auto& r = registered();
        std::lock_guard guard(r.lock);
        if (!r.paths.insert(path).second)
            return fail("the name \"" + name.utf8() + "\" is already registered by this process");
    }
    // Every failure after the insertion above must call this, or the name would be refused for the
    // rest of the process's life.
    auto unregister = [&] {
        auto& r = registered();
        std::lock_guard guard(r.lock);
        r.paths.erase(path);
    };

    // Bound under a temporary name, then renamed over the final one: a stale
    // socket of a dead host is replaced in one step, and a client never sees
    // a socket that is not listening yet.
    std::string temp = fileName + "~";
    System::unlinkFile(dir + "/" + temp); // left by a host killed while registering
    auto listener = System::listenUnix(dir, temp);
    if (!listener) {
        unregister();
        return fail(listener.error().describe());
    }
    if (auto renamed = System::renameFile(dir + "/" + temp, path); !renamed) {
        System::unlinkFile(dir + "/" + temp);
        unregister();
        return fail(renamed.error().describe());
    }
    auto inode = System::socketFileInode(path);
    if (!inode) {
        unregister();
        return fail(inode.error().describe());
    }

    Ref<Connection> connection = Ref<Connection>::adopt(new Connection);
    // Copied here because rootObject is moved into the server further down.
    connection->m_root = rootObject;
    connection->m_directory = dir;
    connection->m_fileName = fileName;
    connection->m_inode = inode.value();
    connection->m_ownerPid = ::getpid();
    connection->m_lock = std::move(lock);
    connection->m_server = std::make_shared<ConnectionServer>(listener.release(), std::move(rootObject));
    // Has to follow make_shared: start takes a weak pointer to the server, which would be empty
    // inside its constructor.
    connection->m_server->start();
    return connection;
}

Ref<DistantObject> Connection::rootProxyForName(const String& name)
{
    return DistantObject::lookUp(name);
}

Connection::~Connection()
{
    invalidate();
}

// A second call, or the destructor after an explicit call, finds no server and returns at once.
void Connection::invalidate()
{
    if (!m_server)
        return;
    // Stopped explicitly, since a callback in progress may hold another reference that keeps the
    // server alive past the reset.
    m_server->stop();
    m_server.reset();
    std::string path = m_directory + "/" + m_fileName;
    if (::getpid() == m_ownerPid) {
        // Only our own socket: a later host may have replaced it already.
        auto inode = System::socketFileInode(path);
        if (inode && inode.value() == m_inode)
            System::unlinkFile(path);
        auto& r = registered();
        std::lock_guard guard(r.lock);
        // Erased after the unlink, so that another thread cannot register the same path and then
        // lose its new socket to this call.
        r.paths.erase(path);
    }
    // Released last: a new host for the name can start only once the old file is gone, not between
    // the inode check and the unlink.
    m_lock.reset();
}

size_t Connection::clientCount() const
{
    return m_server ? m_server->clientCount() : 0;
}

} // namespace platform
