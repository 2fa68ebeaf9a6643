#pragma once

// The calls every document builder of the helper makes into the office:
// texts as the office's strings, properties set one by one or together,
// fonts, lines of text, page fields, cell data, and running several remote
// calls at a time. Each remote call is a round trip to the office, slow on
// a busy machine: helpers that set several values do it in one call where
// the object takes them together.
#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/table/BorderLine.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vidora::office {

// The office's API namespaces (uno, beans, text…) by their short names.
using namespace ::css;
using ::rtl::OUString;

// A text, or an ASCII name, as the office's string.
OUString U(const QString &text);
OUString U(const char *text);

// A cursor as the text range the insert calls take.
template <typename T>
uno::Reference<text::XTextContent> C(const uno::Reference<T> &content)
{
    return uno::Reference<text::XTextContent>(content.get());
}

template <typename T>
uno::Reference<text::XTextRange> R(const uno::Reference<T> &cursor)
{
    return uno::Reference<text::XTextRange>(cursor.get());
}

constexpr sal_Int32 Rgb(int r, int g, int b)
{
    return (r << 16) | (g << 8) | b;
}

using Props = uno::Reference<beans::XPropertySet>;

template <typename T>
void Set(const Props &props, const char *name, const T &value)
{
    props->setPropertyValue(U(name), uno::Any(value));
}

// Several properties in one remote call where the object takes them together
// (names sorted, as setPropertyValues wants them), else one by one.
void SetAll(const uno::Reference<uno::XInterface> &object,
            std::initializer_list<std::pair<const char *, uno::Any>> values);

template <typename Interface>
Props PropsOf(const uno::Reference<Interface> &object)
{
    return Props(object, uno::UNO_QUERY_THROW);
}

// One remote call for the five character properties (names sorted, as
// setPropertyValues wants them) where the object takes them together.
void SetFont(const Props &p, float height, float weight, awt::FontSlant posture, sal_Int32 color);

// Lines of text at the cursor, parted by paragraph breaks.
void InsertLines(const uno::Reference<text::XText> &text,
                 const uno::Reference<text::XTextCursor> &cursor, const QStringList &lines);

uno::Reference<text::XTextContent> CreateContent(const uno::Reference<lang::XComponent> &doc,
                                                 const char *service);

void InsertPageFields(const uno::Reference<lang::XComponent> &doc,
                      const uno::Reference<text::XText> &text,
                      const uno::Reference<text::XTextCursor> &cursor, const QString &before,
                      const QString &between, bool writer);

uno::Sequence<beans::PropertyValue>
Args(std::initializer_list<std::pair<const char *, uno::Any>> list);

Props PageStyle(const uno::Reference<lang::XComponent> &doc, const OUString &name);

table::BorderLine Line(sal_Int16 width);

// Rows of texts as the cell ranges' data arrays take them: strings, never
// formulas, so quotes and "=" in a title stay text.
uno::Sequence<uno::Sequence<uno::Any>> DataArray(const std::vector<QStringList> &rows);

uno::Reference<text::XTextCursor> ClearedCursor(const uno::Reference<text::XText> &text);

// Runs work(0) to work(count - 1) on a few threads. Each remote call waits
// for a round trip to the office, which a busy machine makes slow; calls
// made at the same time overlap their waits, though the office runs them
// one at a time. Each call of `work` must touch only its own part of the
// document. The first exception is rethrown once every thread has ended.
template <typename Work>
void ForEachConcurrently(int count, const Work &work)
{
    constexpr int kThreads = 4;
    std::atomic<int> next{0};
    std::mutex failureLock;
    std::exception_ptr failure; // guarded by failureLock
    const auto run = [&] {
        for (int k = next++; k < count; k = next++) {
            try {
                work(k);
            } catch (...) {
                std::lock_guard lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
                next = count;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < std::min(kThreads, count); ++t)
        threads.emplace_back(run);
    run();
    for (std::thread &thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace vidora::office
