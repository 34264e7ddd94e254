// What the repair worker and the engines may ask of the repair page. They
// never touch a window: every call goes through this link and returns only
// once the page has handled it (the wizard runs it on the user-interface
// thread; quorvel-cli answers on the console).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct WordHeaderInfo;

enum class MessageIcon { None, Information, Question, Error };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

class RepairPageLink {
public:
    virtual ~RepairPageLink() = default;

    // Progress in percent; the page keeps the highest value and ignores
    // anything above 100.
    virtual void SetProgress(std::uint32_t percent) = 0;
    // Freezes the page's animation.
    virtual void StopAnimation() = 0;
    // A message box owned by the page; returns once the user has answered.
    virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                      MessageButtons buttons = MessageButtons::Ok) = 0;
    // The one-line status text of the job (the text of the moment).
    virtual void SetStatusText(const std::string& text) = 0;
    // Sends the main frame back to the file selection page.
    virtual void ShowFirstPage() = 0;
    // The structure record of the binary document the page owns for the job.
    virtual WordHeaderInfo& HeaderInfo() = 0;
    // Switches the Cancel button off (disabled, the same image in every
    // state) so that the saving of the result cannot be interrupted. A link
    // without such a button has nothing to do.
    virtual void DisableCancel() {}

    // The page's teardown: ends Word, stops the page and asks for the save
    // page. Whoever ends the job calls it, the worker or an engine that gave
    // up on its own; afterwards nothing else is reported to the page.
    void Teardown()
    {
        m_tornDown.store(true);
        OnTeardown();
    }
    bool IsTornDown() const { return m_tornDown.load(); }

protected:
    virtual void OnTeardown() = 0;

private:
    std::atomic<bool> m_tornDown{false};
};
