/*
 * Gives the office an interaction handler that approves the repair of a broken package and aborts
 * every other request, so a load never waits on a dialog. Select picks whichever offered
 * continuation matches the wanted choice.
 */
#include "word/office/InteractionHandler.h"

#include <com/sun/star/document/BrokenPackageRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionApprove.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <cppuhelper/implbase1.hxx>

using namespace css;

namespace office {

namespace {

// Selects the first continuation that supports Choice; returns false when none does, so the caller
// can fall back.
template <class Choice>
bool Select(const uno::Sequence<uno::Reference<task::XInteractionContinuation>>& continuations)
{
    for (const auto& continuation : continuations) {
        uno::Reference<Choice> choice(continuation, uno::UNO_QUERY);
        if (choice.is()) {
            choice->select();
            return true;
        }
    }
    return false;
}

class RepairApprovingHandler : public cppu::WeakImplHelper1<task::XInteractionHandler> {
public:
    void SAL_CALL handle(const uno::Reference<task::XInteractionRequest>& request) override
    {
        // A null request is ignored.
        if (!request.is())
            return;
        const auto continuations = request->getContinuations();
        document::BrokenPackageRequest broken;
        // A broken-package request without an approve continuation falls through to abort, like
        // any other request.
        if ((request->getRequest() >>= broken) && Select<task::XInteractionApprove>(continuations))
            return;
        Select<task::XInteractionAbort>(continuations);
    }
};

}  // namespace

uno::Reference<task::XInteractionHandler> MakeRepairApprovingHandler()
{
    // The new handler is owned by the returned reference, which counts its uses.
    return new RepairApprovingHandler;
}

}  // namespace office
