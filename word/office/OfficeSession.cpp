/*
 * Starts one headless office reached over a named pipe, owns it and ends it. Start finds the
 * program, removes leftovers once per process and passes a private copy of the prepared profile to
 * StartOn. StartOn builds the session, runs Launch and registers it in a weak list that Live
 * reads. Launch arms a watchdog that kills the process when the start limit passes, then retries
 * the pipe until the office answers, restarting it when it exits with the restart code. Close,
 * Kill and the destructor end the process, and an owned profile is removed once it no longer runs.
 */
#include "word/office/OfficeSession.h"

#include "word/office/FileUrl.h"
#include "word/office/OfficeProfile.h"
#include "word/office/OfficeProgram.h"
#include "word/office/OfficeTempFolder.h"
#include "word/office/UnoRuntime.h"

#include <csignal>
#include <pthread.h>
#include <mutex>
#include <utility>
#include <thread>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNameReplace.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>

using namespace css;

namespace office {

namespace {

// The office leaves with this code after setting up a fresh profile; it must
// be started again.
constexpr int kRestartRequested = 81;

std::mutex g_limitsMutex;
OfficeTimeLimits g_limits;

std::mutex g_sessionsMutex;
// A function-local static built on first use; its entries are weak, so the list never keeps an
// office alive.
std::vector<std::weak_ptr<OfficeSession>>& Sessions()
{
    static std::vector<std::weak_ptr<OfficeSession>> sessions;
    return sessions;
}

void Remember(const std::shared_ptr<OfficeSession>& session)
{
    std::lock_guard lock(g_sessionsMutex);
    auto& all = Sessions();
    // Expired entries are pruned on every insert, so the list holds only entries for sessions that
    // can still be alive.
    std::erase_if(all, [](const auto& weak) { return weak.expired(); });
    all.push_back(session);
}

// The connection's reader and writer threads are made while it opens and
// inherit the signal mask of the thread that opens it. With SIGPIPE blocked
// there, a write to an office that has just died fails with an error instead
// of ending this program.
class PipeSignalBlocked {
public:
    PipeSignalBlocked()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // The previous mask is saved so that the destructor restores exactly that mask.
        pthread_sigmask(SIG_BLOCK, &pipe, &m_old);
    }
    ~PipeSignalBlocked() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    PipeSignalBlocked(const PipeSignalBlocked&) = delete;
    PipeSignalBlocked& operator=(const PipeSignalBlocked&) = delete;

private:
    sigset_t m_old{};
};

std::string ReadProductVersion(const uno::Reference<uno::XComponentContext>& context)
{
    auto provider = configuration::theDefaultProvider::get(context);
    beans::PropertyValue path;
    path.Name = "nodepath";
    path.Value <<= OUString("/org.openoffice.Setup/Product");
    uno::Sequence<uno::Any> args(1);
    args.getArray()[0] <<= path;
    uno::Reference<container::XNameAccess> product(
        provider->createInstanceWithArguments("com.sun.star.configuration.ConfigurationAccess", args),
        uno::UNO_QUERY_THROW);
    OUString version;
    // The about-box version is preferred; the plain setup version is used when it is empty.
    product->getByName("ooSetupVersionAboutBox") >>= version;
    if (version.isEmpty())
        product->getByName("ooSetupVersion") >>= version;
    return ToUtf8(version);
}

}  // namespace

OfficeTimeLimits GetTimeLimits()
{
    std::lock_guard lock(g_limitsMutex);
    return g_limits;
}

void SetTimeLimits(const OfficeTimeLimits& limits)
{
    std::lock_guard lock(g_limitsMutex);
    g_limits = limits;
}

std::vector<std::shared_ptr<OfficeSession>> OfficeSession::Live()
{
    std::lock_guard lock(g_sessionsMutex);
    std::vector<std::shared_ptr<OfficeSession>> live;
    for (const auto& weak : Sessions())
        if (auto session = weak.lock())
            live.push_back(std::move(session));
    return live;
}

HRESULT OfficeSession::Start(std::shared_ptr<OfficeSession>& out)
{
    out.reset();
    const auto program = FindOfficeProgram();
    if (!program)
        return CO_E_SERVER_EXEC_FAILURE;
    if (!LocalContext().is())
        return CO_E_SERVER_EXEC_FAILURE;
    static std::once_flag tidied;
    // Leftover folders from earlier runs are removed only once per process, by the first start and
    // before it makes its own folders; concurrent first starts wait for it.
    std::call_once(tidied, [] {
        RemoveLeftovers({"office-", "open-", "pdf-", "view-", "profile-staging-", OfficeProcess::kTempFolderPrefix});
    });
    const auto executable = OfficeExecutable(*program);
    // An empty prepared path still yields a fresh private profile; only failing to make that
    // folder fails the start.
    const auto prepared = PreparedProfile(executable, GetTimeLimits().start);
    const auto profile = NewPrivateProfile(prepared);
    if (profile.empty())
        return E_FAIL;
    return StartOn(executable, profile, true, out);
}

HRESULT OfficeSession::StartOn(const std::filesystem::path& executable, const std::filesystem::path& profile,
                               bool ownsProfile, std::shared_ptr<OfficeSession>& out)
{
    out.reset();
    if (!LocalContext().is())
        return CO_E_SERVER_EXEC_FAILURE;
    std::shared_ptr<OfficeSession> session(new OfficeSession);
    session->m_profile = profile;
    session->m_ownsProfile = ownsProfile;
    HRESULT hr;
    try {
        // Launch calls into UNO, which reports a failure to reach the office by throwing.
        hr = session->Launch(executable);
    } catch (const uno::Exception&) {
        hr = CO_E_SERVER_EXEC_FAILURE;  // the local runtime could not reach the office
    }
    if (Failed(hr)) {
        // Stops any process left by a partial launch and removes the profile, since the session
        // never reaches a caller.
        session->Kill();
        return hr;
    }
    Remember(session);
    out = std::move(session);
    return S_OK;
}

HRESULT OfficeSession::MarkVersionSeen()
{
    return Call([&] {
        auto provider = configuration::theDefaultProvider::get(m_context);
        beans::PropertyValue path;
        path.Name = "nodepath";
        path.Value <<= OUString("/org.openoffice.Setup/Product");
        uno::Sequence<uno::Any> args(1);
        args.getArray()[0] <<= path;
        // The update access is queried for reading, replacing and committing; any missing
        // interface throws through UNO_QUERY_THROW.
        auto access = provider->createInstanceWithArguments("com.sun.star.configuration.ConfigurationUpdateAccess", args);
        uno::Reference<container::XNameAccess> product(access, uno::UNO_QUERY_THROW);
        uno::Reference<container::XNameReplace> replace(access, uno::UNO_QUERY_THROW);
        replace->replaceByName("ooSetupLastVersion", product->getByName("ooSetupVersion"));
        uno::Reference<util::XChangesBatch>(access, uno::UNO_QUERY_THROW)->commitChanges();
        return S_OK;
    });
}

HRESULT OfficeSession::Launch(const std::filesystem::path& executable)
{
    const auto limits = GetTimeLimits();
    const OUString profileUrl = FileUrl(m_profile);
    // A unique pipe name for each session, so that several offices of this process never accept on
    // the same pipe.
    m_pipeName = UniqueName("quorvel-office-");
    const std::vector<std::string> args{
        "--headless", "--invisible", "--norestore", "--nolockcheck", "--nologo",
        "-env:UserInstallation=" + ToUtf8(profileUrl),
        "--accept=pipe,name=" + m_pipeName + ";urp;",
    };

    // The watchdog kills the process under m_processMutex, so it never races SetProcess replacing
    // the process during a restart.
    m_watchdog = std::make_unique<CallWatchdog>([this] {
        const std::lock_guard<std::mutex> lock(m_processMutex);
        if (m_process)
            m_process->Signal(SIGKILL);
    });
    SetProcess(OfficeProcess::Start(executable, args));
    if (!m_process)
        return CO_E_SERVER_EXEC_FAILURE;

    // One limit covers the whole start, including restarts and repeated resolve attempts.
    ArmedCall armed(*m_watchdog, limits.start);
    // Blocked before resolve opens the connection, whose threads inherit the mask; the old mask is
    // restored when the scope ends.
    const PipeSignalBlocked pipeSignalBlocked;
    auto resolver = bridge::UnoUrlResolver::create(LocalContext());
    const OUString url = "uno:pipe,name=" + Utf8ToOUString(m_pipeName) + ";urp;StarOffice.ComponentContext";
    int restarts = 0;
    while (!m_context.is()) {
        if (m_watchdog->Expired())
            return RPC_E_TIMEOUT;
        if (!m_process->Running()) {
            // Only the restart code is accepted, and at most twice: restarts goes 1, 2, and a
            // third such exit makes it 3, which fails the start.
            if (m_process->ExitCode() != kRestartRequested || ++restarts > 2)
                return CO_E_SERVER_EXEC_FAILURE;
            SetProcess(OfficeProcess::Start(executable, args));
            if (!m_process)
                return CO_E_SERVER_EXEC_FAILURE;
            continue;
        }
        try {
            m_context.set(resolver->resolve(url), uno::UNO_QUERY);
        } catch (const connection::NoConnectException&) {
            // The office is not accepting on the pipe yet: it waits 50 ms and retries until the
            // watchdog expires.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } catch (const uno::Exception&) {
            // When the watchdog has fired, it killed the process, so the error is reported as a
            // timeout.
            return m_watchdog->Expired() ? RPC_E_TIMEOUT : CO_E_SERVER_EXEC_FAILURE;
        }
    }
    try {
        m_desktop = frame::Desktop::create(m_context);
        m_productVersion = ReadProductVersion(m_context);
    } catch (const uno::Exception&) {
        return m_watchdog->Expired() ? RPC_E_TIMEOUT : CO_E_SERVER_EXEC_FAILURE;
    }
    // Even a completed start counts as a timeout if the watchdog fired meanwhile, since it has
    // killed the process.
    return m_watchdog->Expired() ? RPC_E_TIMEOUT : S_OK;
}

void OfficeSession::SetProcess(std::unique_ptr<OfficeProcess> process)
{
    std::unique_ptr<OfficeProcess> ended;
    {
        const std::lock_guard<std::mutex> lock(m_processMutex);
        // The old process goes into ended and is destroyed when the function returns. Its
        // destructor kills, reaps and removes its folder, and that work must not hold the lock the
        // watchdog needs.
        ended = std::exchange(m_process, std::move(process));
    }
    // The office that exited to restart is released outside the lock.
}

HRESULT OfficeSession::FailureStatus()
{
    // Order of precedence: timeout first, then a disconnect, and a plain dispatch exception for an
    // office that still runs.
    if (m_watchdog->Expired())
        return RPC_E_TIMEOUT;
    if (!Running())
        return RPC_E_DISCONNECTED;
    return DISP_E_EXCEPTION;
}

OfficeSession::~OfficeSession()
{
    // Closed first, while the watchdog and the desktop are still there to end the office.
    Close();
    m_watchdog.reset();  // its thread may touch the process: stop it first
    m_desktop.clear();
    m_context.clear();
    m_process.reset();
    RemoveProfile();
}

bool OfficeSession::Idle()
{
    if (!Running() || !m_desktop.is() || !m_watchdog || m_depth > 0)
        return false;
    // Asked on the way to ending an office that may hang: a short limit,
    // after which it is ended as it would have been.
    const auto limit = std::min(GetTimeLimits().call, std::chrono::milliseconds(2000));
    bool empty = false;
    {
        ArmedCall armed(*m_watchdog, limit);
        try {
            const auto components = m_desktop->getComponents();
            // No component container, or an empty enumeration, means no document is open; a
            // failing call counts as not idle.
            empty = !components.is() || !components->createEnumeration()->hasMoreElements();
        } catch (const uno::Exception&) {
            empty = false;
        }
    }
    if (m_watchdog->Expired()) {
        Kill();
        return false;
    }
    return empty;
}

void OfficeSession::Close()
{
    // Already ended: only the profile is left to remove.
    if (!Running()) {
        RemoveProfile();
        return;
    }
    if (m_desktop.is() && m_watchdog) {
        // The terminate request gets at most 5 s; the process then gets up to 5 s more to exit
        // before it is killed.
        const auto limit = std::min(GetTimeLimits().call, std::chrono::milliseconds(5000));
        ArmedCall armed(*m_watchdog, limit);
        try {
            m_desktop->terminate();
        } catch (const uno::Exception&) {
            // the connection drops while the office ends; that is expected
        }
    }
    if (!m_process->WaitForExit(std::chrono::seconds(5)))
        m_process->Kill();
    RemoveProfile();
}

void OfficeSession::Kill()
{
    if (m_process)
        m_process->Kill();
    RemoveProfile();
}

void OfficeSession::RemoveProfile()
{
    // Nothing is removed while the process runs; Close and Kill call this again after it has
    // ended.
    if (m_profile.empty() || Running())
        return;
    // A profile not owned by the session, as in profile preparation, is only forgotten, not
    // deleted.
    if (!m_ownsProfile) {
        m_profile.clear();
        return;
    }
    std::error_code ec;
    std::filesystem::remove_all(m_profile, ec);
    m_profile.clear();
}

}  // namespace office
