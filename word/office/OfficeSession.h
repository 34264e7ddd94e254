// One private office process of ours and the UNO connection to it. Every
// call into the office goes through Call(), which puts the time limit on it
// and turns whatever goes wrong into a negative status.
#pragma once

#include "word/Dispatch.h"
#include "word/office/CallWatchdog.h"
#include "word/office/OfficeProcess.h"
#include "word/office/OfficeTimeLimits.h"

#include <chrono>
#include <filesystem>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

namespace office {

class OfficeSession {
public:
    // Starts a new private office and connects to it. S_OK, or a negative
    // status: CO_E_SERVER_EXEC_FAILURE when it cannot run or answer,
    // RPC_E_TIMEOUT when it did not answer within the start limit (it is
    // killed then).
    static HRESULT Start(std::shared_ptr<OfficeSession>& out);
    // Starts the executable on the given profile folder; the folder is
    // removed with the session only when it is owned.
    static HRESULT StartOn(const std::filesystem::path& executable, const std::filesystem::path& profile,
                           bool ownsProfile, std::shared_ptr<OfficeSession>& out);

    // Every session of ours whose office may still run.
    static std::vector<std::shared_ptr<OfficeSession>> Live();

    ~OfficeSession();
    OfficeSession(const OfficeSession&) = delete;
    OfficeSession& operator=(const OfficeSession&) = delete;

    // Runs body (returning an HRESULT) under the call time limit. A call
    // that overruns gets the office killed and RPC_E_TIMEOUT; a dead office
    // gives RPC_E_DISCONNECTED; any other office exception DISP_E_EXCEPTION.
    template <class Body>
    HRESULT Call(Body&& body);
    // The same under a shorter limit of its own (never longer than the
    // call limit), for work that is worth trying only when it is quick.
    template <class Body>
    HRESULT CallWithin(std::chrono::milliseconds limit, Body&& body);

    const css::uno::Reference<css::uno::XComponentContext>& Context() const { return m_context; }
    const css::uno::Reference<css::frame::XDesktop2>& Desktop() const { return m_desktop; }
    pid_t Pid() const { return m_process ? m_process->Pid() : -1; }
    bool Running() { return m_process && m_process->Running(); }
    // The office's own version text, e.g. "7.4.7.2"; empty when unknown.
    const std::string& ProductVersion() const { return m_productVersion; }

    // Records in the profile that this office version has started before,
    // so that later starts skip the first-start work (graphics self-tests
    // that take seconds). Run once on the profile that later starts copy.
    HRESULT MarkVersionSeen();

    // True when the office holds no document at all, as one that is handed
    // from one repair to the next must; false when it does or cannot say.
    bool Idle();
    // This office may be left unwell by what it read: it is not handed on
    // to the next repair.
    void MarkDoubtful() { m_doubtful = true; }
    bool Doubtful() const { return m_doubtful; }

    // Asks the office to end (it discards unsaved documents), waits a little
    // and kills it when it is still there.
    void Close();
    // Ends the office at once by pid.
    void Kill();

private:
    OfficeSession() = default;
    std::atomic<bool> m_doubtful{false};
    HRESULT Launch(const std::filesystem::path& executable);
    HRESULT Connect();
    HRESULT FailureStatus();
    void RemoveProfile();

    // Set while the office starts or restarts and read by the watchdog's
    // thread when a call overruns: the two meet under m_processMutex.
    void SetProcess(std::unique_ptr<OfficeProcess> process);

    std::unique_ptr<OfficeProcess> m_process;
    std::mutex m_processMutex;
    std::unique_ptr<CallWatchdog> m_watchdog;
    std::filesystem::path m_profile;
    bool m_ownsProfile = true;
    std::string m_pipeName;
    std::string m_productVersion;
    int m_depth = 0;
    css::uno::Reference<css::uno::XComponentContext> m_context;
    css::uno::Reference<css::frame::XDesktop2> m_desktop;
};

template <class Body>
HRESULT OfficeSession::Call(Body&& body)
{
    return CallWithin(GetTimeLimits().call, std::forward<Body>(body));
}

template <class Body>
HRESULT OfficeSession::CallWithin(std::chrono::milliseconds limit, Body&& body)
{
    if (!Running())
        return RPC_E_DISCONNECTED;
    // Calls made inside a call share the outer deadline.
    const bool outer = m_depth++ == 0;
    if (outer)
        m_watchdog->Arm(std::min(limit, GetTimeLimits().call));
    HRESULT hr;
    try {
        hr = body();
    } catch (const css::lang::DisposedException&) {
        hr = FailureStatus();
    } catch (const css::uno::RuntimeException&) {
        hr = Running() ? DISP_E_EXCEPTION : FailureStatus();
    } catch (const css::uno::Exception&) {
        hr = Running() ? DISP_E_EXCEPTION : FailureStatus();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (const std::exception&) {
        hr = E_FAIL;
    }
    if (outer)
        m_watchdog->Disarm();
    --m_depth;
    if (m_watchdog->Expired()) {
        Kill();  // reaps the office the watchdog shot and drops its profile
        hr = RPC_E_TIMEOUT;
    }
    return hr;
}

}  // namespace office
