/*
 * Forwards the office's progress calls to word::SetOfficeFigure: start records the range and
 * reports zero, setValue and reset report against that range, end reports a range of -1, and the
 * text is dropped.
 */
#include "word/office/ProgressIndicator.h"

#include "word/OfficeActivity.h"

#include <cppuhelper/implbase1.hxx>

#include <atomic>

using namespace css;

namespace office {

namespace {

class ProgressIndicator : public cppu::WeakImplHelper1<task::XStatusIndicator> {
public:
    void SAL_CALL start(const rtl::OUString&, sal_Int32 range) override
    {
        m_range = range;
        word::SetOfficeFigure(0, range);
    }
    void SAL_CALL end() override { word::SetOfficeFigure(0, -1); }
    void SAL_CALL setText(const rtl::OUString&) override {}
    void SAL_CALL setValue(sal_Int32 value) override { word::SetOfficeFigure(value, m_range.load()); }
    void SAL_CALL reset() override { word::SetOfficeFigure(0, m_range.load()); }

private:
    // Atomic, so setValue reads the range stored by start without a lock.
    std::atomic<sal_Int32> m_range{0};
};

}  // namespace

uno::Reference<task::XStatusIndicator> MakeProgressIndicator() { return new ProgressIndicator; }

}  // namespace office
