/*
 * Implements the office calls the document builders share. Properties go in one setPropertyValues
 * call when the object offers XMultiPropertySet, else one call each. Text, page fields and content
 * objects are inserted at a caller's cursor, with content made by the document's own service
 * factory. Page styles, black border lines and string data arrays are built for the tables and
 * pages.
 */
#include "unocalls.h"

#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/BorderLine.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/PageNumberType.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>

#include <stdexcept>

namespace vidora::office {

OUString U(const QString &text)
{
    // Both strings hold UTF-16 code units, so the units are copied as they are, counted by size
    // rather than ended by a zero.
    return OUString(reinterpret_cast<const sal_Unicode *>(text.utf16()),
                    static_cast<sal_Int32>(text.size()));
}

OUString U(const char *text)
{
    // Only for ASCII service and property names.
    return OUString::createFromAscii(text);
}

void SetAll(const uno::Reference<uno::XInterface> &object,
            std::initializer_list<std::pair<const char *, uno::Any>> values)
{
    // Without XMultiPropertySet each value takes its own remote call; an object lacking
    // XPropertySet too makes the query throw.
    const uno::Reference<beans::XMultiPropertySet> multi(object, uno::UNO_QUERY);
    if (!multi.is()) {
        const Props props(object, uno::UNO_QUERY_THROW);
        for (const auto &[name, value] : values)
            props->setPropertyValue(U(name), value);
        return;
    }
    // Names and values are filled index for index, in the order of the list.
    uno::Sequence<OUString> names(static_cast<sal_Int32>(values.size()));
    uno::Sequence<uno::Any> anys(static_cast<sal_Int32>(values.size()));
    sal_Int32 i = 0;
    for (const auto &[name, value] : values) {
        names.getArray()[i] = U(name);
        anys.getArray()[i++] = value;
    }
    multi->setPropertyValues(names, anys);
}

void SetFont(const Props &p, float height, float weight, awt::FontSlant posture, sal_Int32 color)
{
    // The same test as SetAll picks between the two paths.
    const uno::Reference<beans::XMultiPropertySet> multi(p, uno::UNO_QUERY);
    if (!multi.is()) { // text table cell ranges
        Set(p, "CharFontName", U("Arial"));
        Set(p, "CharHeight", height);
        return; // their weight and posture are the defaults already
    }
    // The two arrays match index for index; five of each fill the sequences.
    const OUString names[] = {U("CharColor"), U("CharFontName"), U("CharHeight"), U("CharPosture"),
                              U("CharWeight")};
    const uno::Any values[] = {uno::Any(color), uno::Any(U("Arial")), uno::Any(height),
                               uno::Any(posture), uno::Any(weight)};
    multi->setPropertyValues(uno::Sequence<OUString>(names, 5), uno::Sequence<uno::Any>(values, 5));
}

void InsertLines(const uno::Reference<text::XText> &text,
                 const uno::Reference<text::XTextCursor> &cursor, const QStringList &lines)
{
    // A break goes before every line but the first, so three lines give two breaks and no empty
    // paragraph at the end; an empty list inserts nothing.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text->insertControlCharacter(R(cursor), text::ControlCharacter::PARAGRAPH_BREAK, false);
        text->insertString(R(cursor), U(lines[i]), false);
    }
}

uno::Reference<text::XTextContent> CreateContent(const uno::Reference<lang::XComponent> &doc,
                                                 const char *service)
{
    // Fields and other content come from the document's own factory; it throws when the document
    // is no factory or the object is no text content.
    uno::Reference<lang::XMultiServiceFactory> factory(doc, uno::UNO_QUERY_THROW);
    return uno::Reference<text::XTextContent>(factory->createInstance(U(service)),
                                              uno::UNO_QUERY_THROW);
}

// Writes `before`, the current page number, `between` and the page count at the cursor, so "Page "
// and " of " give "Page 3 of 7". Only with `writer` are the number field's type and subtype set;
// otherwise it keeps its defaults.
void InsertPageFields(const uno::Reference<lang::XComponent> &doc,
                      const uno::Reference<text::XText> &text,
                      const uno::Reference<text::XTextCursor> &cursor, const QString &before,
                      const QString &between, bool writer)
{
    text->insertString(R(cursor), U(before), false);
    uno::Reference<text::XTextContent> page =
        CreateContent(doc, "com.sun.star.text.TextField.PageNumber");
    if (writer) {
        Set(PropsOf(page), "NumberingType", sal_Int16(4)); // ARABIC
        Set(PropsOf(page), "SubType", text::PageNumberType_CURRENT);
    }
    text->insertTextContent(R(cursor), page, false);
    text->insertString(R(cursor), U(between), false);
    text->insertTextContent(R(cursor), CreateContent(doc, "com.sun.star.text.TextField.PageCount"),
                            false);
}

// Each pair becomes one PropertyValue, in list order, as the office's argument lists take them.
uno::Sequence<beans::PropertyValue>
Args(std::initializer_list<std::pair<const char *, uno::Any>> list)
{
    uno::Sequence<beans::PropertyValue> args(static_cast<sal_Int32>(list.size()));
    auto *out = args.getArray();
    for (const auto &[name, value] : list) {
        out->Name = U(name);
        out->Value = value;
        ++out;
    }
    return args;
}

// Looks the name up in the "PageStyles" family; a name the family lacks makes getByName throw.
Props PageStyle(const uno::Reference<lang::XComponent> &doc, const OUString &name)
{
    uno::Reference<style::XStyleFamiliesSupplier> supplier(doc, uno::UNO_QUERY_THROW);
    uno::Reference<container::XNameAccess> styles(
        supplier->getStyleFamilies()->getByName(U("PageStyles")), uno::UNO_QUERY_THROW);
    return Props(styles->getByName(name), uno::UNO_QUERY_THROW);
}

// A black single line: no inner line and no gap, only the outer width.
table::BorderLine Line(sal_Int16 width)
{
    table::BorderLine line;
    line.Color = 0;
    line.InnerLineWidth = 0;
    line.OuterLineWidth = width;
    line.LineDistance = 0;
    return line;
}

// Each row keeps its own length; rows are not padded to the longest one.
uno::Sequence<uno::Sequence<uno::Any>> DataArray(const std::vector<QStringList> &rows)
{
    uno::Sequence<uno::Sequence<uno::Any>> data(static_cast<sal_Int32>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        uno::Sequence<uno::Any> row(static_cast<sal_Int32>(rows[r].size()));
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            row.getArray()[c] = uno::Any(U(rows[r][c]));
        data.getArray()[static_cast<sal_Int32>(r)] = row;
    }
    return data;
}

// Empties the text first, so the new cursor starts on empty text and anything already there is
// gone.
uno::Reference<text::XTextCursor> ClearedCursor(const uno::Reference<text::XText> &text)
{
    text->setString(OUString());
    return text->createTextCursor();
}

} // namespace vidora::office
