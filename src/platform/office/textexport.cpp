/*
 * Fills a new text document with one scene list in two layouts, BuildWriter and BuildWord, both
 * with four scenes to a table row. TextBuilder creates tables and pictures through the document's
 * factory and fills cells in blocks. HeaderAndFooter writes the header of the "Standard" page
 * style, and for BuildWriter its footer too. InsertTitle puts the title at the start of the text
 * and returns the cursor used to go on writing. Both layouts wait on the shared future for the
 * thumbnails only after the page and table are set up; it must hold one picture per scene, in
 * scene order.
 */
#include "textexport.h"

#include "trace.h"
#include "unocalls.h"

#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/style/ParagraphAdjust.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/table/BorderLine.hpp>
#include <com/sun/star/table/TableBorder.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/TextContentAnchorType.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextTable.hpp>

#include <algorithm>

namespace vidora::office {

namespace {

// One letter per column, enough for the four columns used here: CellName(2, 5) is "C6".
QString CellName(int column, int row) // column and row from 0
{
    return QString(QChar(u'A' + column)) + QString::number(row + 1);
}

// Each remote call costs a round trip to the office, and a busy machine makes
// round trips slow: the document builders keep the objects they reuse, fill
// cells in blocks (setDataArray) rather than one by one, and have the office
// read all the thumbnails in one call.
class TextBuilder
{
public:
    explicit TextBuilder(const uno::Reference<lang::XComponent> &doc)
        : m_doc(doc), m_factory(doc, uno::UNO_QUERY_THROW)
    {}

    // initialize sizes the table before it goes into any text; the callers insert it afterwards.
    uno::Reference<text::XTextTable> NewTable(int rows, int columns)
    {
        uno::Reference<text::XTextTable> table(
            m_factory->createInstance(U("com.sun.star.text.TextTable")), uno::UNO_QUERY_THROW);
        table->initialize(rows, columns);
        return table;
    }

    // A cell of the table, named like "B2", as a text to insert into.
    static uno::Reference<text::XText> CellText(const uno::Reference<text::XTextTable> &table,
                                                const QString &name)
    {
        return uno::Reference<text::XText>(table->getCellByName(U(name)), uno::UNO_QUERY_THROW);
    }

    // Texts of a block of cells, set as strings ("\n" is a line break).
    static void SetTexts(const uno::Reference<text::XTextTable> &table, const QString &range,
                         const std::vector<QStringList> &rows)
    {
        // The font is set on the block before its texts go in. The block has as many rows and
        // columns as `rows`.
        const uno::Reference<table::XCellRange> cells(table, uno::UNO_QUERY_THROW);
        const uno::Reference<uno::XInterface> block = cells->getCellRangeByName(U(range));
        SetFont(Props(block, uno::UNO_QUERY_THROW), 8, 100, awt::FontSlant_NONE, 0);
        uno::Reference<sheet::XCellRangeData>(block, uno::UNO_QUERY_THROW)
            ->setDataArray(DataArray(rows));
    }

    // Texts of every cell of the table in one call; their font comes from
    // the table paragraph styles (SetTableFont).
    static void SetTableTexts(const uno::Reference<text::XTextTable> &table,
                              const std::vector<QStringList> &rows)
    {
        uno::Reference<sheet::XCellRangeData>(table, uno::UNO_QUERY_THROW)
            ->setDataArray(DataArray(rows));
    }

    // Arial at `height` points in every table cell that SetTableTexts
    // fills: the two paragraph styles new table cells take (the first row
    // the heading's, the others the contents').
    void SetTableFont(float height)
    {
        uno::Reference<style::XStyleFamiliesSupplier> supplier(m_doc, uno::UNO_QUERY_THROW);
        uno::Reference<container::XNameAccess> styles(
            supplier->getStyleFamilies()->getByName(U("ParagraphStyles")), uno::UNO_QUERY_THROW);
        // These styles belong to the document, so the change reaches every table cell that uses
        // them, not just one table.
        for (const char *name : {"Table Contents", "Table Heading"})
            SetAll(
                uno::Reference<uno::XInterface>(styles->getByName(U(name)), uno::UNO_QUERY_THROW),
                {{"CharFontName", uno::Any(U("Arial"))}, {"CharHeight", uno::Any(height)}});
    }

    // The picture as an inline picture `width` wide (1/100 mm) at `where`
    // in `text`.
    void InsertPicture(const uno::Reference<text::XText> &text,
                       const uno::Reference<text::XTextRange> &where, const Picture &picture,
                       sal_Int32 width)
    {
        // Without a graphic nothing is inserted, and the target cell stays as it was.
        if (!picture.graphic.is())
            return;
        const uno::Reference<uno::XInterface> object =
            m_factory->createInstance(U("com.sun.star.text.TextGraphicObject"));
        // AS_CHARACTER places the picture in the line like a single character. The height keeps
        // the thumbnail's proportions: 3800 wide for a 160 by 90 pixel picture gives about 3800 ×
        // 90 / 160 = 2137.
        SetAll(
            object,
            {{"AnchorType", uno::Any(text::TextContentAnchorType_AS_CHARACTER)},
             {"Graphic", uno::Any(picture.graphic)},
             {"Size", uno::Any(awt::Size(width, static_cast<sal_Int32>(width * picture.pixelHeight /
                                                                       picture.pixelWidth)))}});
        // With false, the picture is added at `where` without replacing any text there.
        text->insertTextContent(
            where, uno::Reference<text::XTextContent>(object, uno::UNO_QUERY_THROW), false);
    }

private:
    uno::Reference<lang::XComponent> m_doc;
    uno::Reference<lang::XMultiServiceFactory> m_factory;
};

// A table border whose outer and inner lines are all none. Each Is…Valid flag is set so that every
// line and the Distance take effect; Distance is the space between the cell edges and the
// contents, in 1/100 mm.
table::TableBorder InvisibleBorder(sal_Int16 distance)
{
    table::TableBorder border;
    const table::BorderLine none = Line(0);
    border.TopLine = border.BottomLine = border.LeftLine = border.RightLine = none;
    border.HorizontalLine = border.VerticalLine = none;
    border.IsTopLineValid = border.IsBottomLineValid = border.IsLeftLineValid = true;
    border.IsRightLineValid = border.IsHorizontalLineValid = border.IsVerticalLineValid = true;
    border.Distance = distance;
    border.IsDistanceValid = true;
    return border;
}

void NoRowSplits(const uno::Reference<text::XTextTable> &table)
{
    // Each row is kept whole on one page. The rows are visited one by one through the table's row
    // collection.
    uno::Reference<container::XIndexAccess> rows(table->getRows(), uno::UNO_QUERY_THROW);
    for (sal_Int32 i = 0; i < rows->getCount(); ++i)
        Set(Props(rows->getByIndex(i), uno::UNO_QUERY_THROW), "IsSplitAllowed", false);
}

QString SceneLines(const JobScene &s)
{
    // Six lines, one per text, kept even when a text is empty, so every scene's block has the same
    // number of lines.
    return QStringList{s.start + QStringLiteral(" - ") + s.end,
                       QStringLiteral("Duration  = ") + s.duration,
                       s.datecode,
                       s.timecode,
                       s.title,
                       s.subtitle}
        .join(QLatin1Char('\n'));
}

void HeaderAndFooter(const uno::Reference<lang::XComponent> &doc, const ExportJob &job,
                     bool withFooter)
{
    // Both layouts write to the "Standard" page style.
    const Props style = PageStyle(doc, U("Standard"));
    Set(style, "HeaderIsOn", true);
    uno::Reference<text::XText> header(style->getPropertyValue(U("HeaderText")),
                                       uno::UNO_QUERY_THROW);
    const uno::Reference<text::XTextCursor> cursor = ClearedCursor(header);
    SetFont(PropsOf(cursor), 8, 100, awt::FontSlant_ITALIC, Rgb(0, 0, 0));
    InsertLines(header, cursor,
                {QStringLiteral("List of scenes of the file  ") + job.video,
                 QStringLiteral("Realized with ") + job.appVersionText, job.exportDate});
    // BuildWord passes false, so its pages have no footer and no page fields.
    if (withFooter) {
        Set(style, "FooterIsOn", true);
        uno::Reference<text::XText> footer(style->getPropertyValue(U("FooterText")),
                                           uno::UNO_QUERY_THROW);
        InsertPageFields(doc, footer, ClearedCursor(footer), QStringLiteral("  Page "),
                         QStringLiteral(" on"), true);
    }
}

// The title in dark red, 16 points, at the start of the text; the cursor
// stays after it.
uno::Reference<text::XTextCursor> InsertTitle(const uno::Reference<text::XText> &body,
                                              const QString &title, bool centred)
{
    // The font and alignment are set on the collapsed cursor first, so the inserted title takes
    // them.
    const uno::Reference<text::XTextCursor> cursor = body->createTextCursor();
    cursor->gotoStart(false);
    const Props cp = PropsOf(cursor);
    if (centred)
        Set(cp, "ParaAdjust", style::ParagraphAdjust_CENTER);
    SetFont(cp, 16, 150, awt::FontSlant_NONE, Rgb(128, 0, 0));
    body->insertString(R(cursor), U(title), false);
    return cursor;
}

} // namespace

void BuildWriter(const uno::Reference<lang::XComponent> &doc, const ExportJob &job,
                 std::shared_future<std::vector<Picture>> pictures)
{
    TextBuilder builder(doc);
    uno::Reference<text::XTextDocument> tdoc(doc, uno::UNO_QUERY_THROW);
    const uno::Reference<text::XText> body = tdoc->getText();
    const int count = static_cast<int>(job.scenes.size());
    // Four scenes to a row and at least one row: 9 scenes make (9 + 3) / 4 = 3 rows, and no scenes
    // make one row of empty cells.
    const int rows = std::max(1, (count + 3) / 4);
    const uno::Reference<text::XTextTable> outer = builder.NewTable(rows, 4);
    const Props outerProps = PropsOf(outer);
    // The margins are set before the table goes into the text; its border and row settings come
    // after the insertion.
    for (const char *margin : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
        Set(outerProps, margin, sal_Int32(0));

    const uno::Reference<text::XTextCursor> cursor = InsertTitle(body, job.title, false);
    const Props cp = PropsOf(cursor);
    // The paragraph break is inserted at 6 points. The cursor is then set to 8 points, the height
    // at which the table goes in.
    Set(cp, "CharHeight", 6.0f);
    body->insertControlCharacter(R(cursor), text::ControlCharacter::PARAGRAPH_BREAK, false);
    Set(cp, "CharHeight", 8.0f);
    body->insertTextContent(R(cursor), C(outer), false);
    // The outer table draws no lines, and 75 keeps the inner tables 0.75 mm from their cell edges.
    Set(outerProps, "TableBorder", InvisibleBorder(75));
    NoRowSplits(outer);
    const uno::Reference<table::XCellRange> outerRange(outer, uno::UNO_QUERY_THROW);
    // The whole outer table, from A1 to column D of its last row: A1:D3 for 9 scenes.
    const Props cells(outerRange->getCellRangeByName(U(QStringLiteral("A1:D%1").arg(rows))),
                      uno::UNO_QUERY_THROW);
    Set(cells, "CharHeight", 8.0f);
    Set(cells, "ParaAdjust", style::ParagraphAdjust_LEFT);
    HeaderAndFooter(doc, job, true);

    // 8-point Arial for the texts that SetTableTexts puts in the inner tables.
    builder.SetTableFont(8);
    Trace("page set up");

    // Inner tables get a thin outline from Line(2) but no lines between their rows, and 0.25 mm
    // between edge and contents.
    table::TableBorder border = InvisibleBorder(25);
    border.TopLine = border.BottomLine = border.LeftLine = border.RightLine = Line(2);
    // Blocks until the thumbnails are ready. They are indexed by scene below, so there must be at
    // least one per scene.
    const std::vector<Picture> &shown = pictures.get();
    Trace("pictures read");
    // Each scene fills a cell of its own.
    ForEachConcurrently(count, [&](int index) {
        const JobScene &scene = job.scenes[static_cast<std::size_t>(index)];
        // Caption, thumbnail and texts in a small table of their own.
        const uno::Reference<text::XText> cell =
            TextBuilder::CellText(outer, CellName(index % 4, index / 4));
        // Three rows, one column: caption, picture, texts.
        const uno::Reference<text::XTextTable> inner = builder.NewTable(3, 1);
        cell->insertTextContent(R(cell), C(inner), false);
        // The inner table's properties are set once it is inside its cell.
        SetAll(inner, {{"RightMargin", uno::Any(sal_Int32(0))}, {"TableBorder", uno::Any(border)}});
        TextBuilder::SetTableTexts(
            inner, {{QStringLiteral("Scene n°") + scene.number}, {QString()}, {SceneLines(scene)}});
        const uno::Reference<text::XText> pictureCell =
            TextBuilder::CellText(inner, QStringLiteral("A2"));
        builder.InsertPicture(pictureCell, R(pictureCell), shown[static_cast<std::size_t>(index)],
                              3800);
    });
}

// The layout with a header only: a centred title, then one table whose rows alternate between
// captions and texts with their pictures.
void BuildWord(const uno::Reference<lang::XComponent> &doc, const ExportJob &job,
               std::shared_future<std::vector<Picture>> pictures)
{
    TextBuilder builder(doc);
    uno::Reference<text::XTextDocument> tdoc(doc, uno::UNO_QUERY_THROW);
    const uno::Reference<text::XText> body = tdoc->getText();
    HeaderAndFooter(doc, job, false);

    const uno::Reference<text::XTextCursor> cursor = InsertTitle(body, job.title, true);
    const Props cp = PropsOf(cursor);
    // After the title's break the cursor becomes left-aligned, normal weight and black, so the two
    // empty paragraphs and the table lose the title's look. 8 points is set last, for the table.
    body->insertControlCharacter(R(cursor), text::ControlCharacter::PARAGRAPH_BREAK, false);
    Set(cp, "ParaAdjust", style::ParagraphAdjust_LEFT);
    Set(cp, "CharWeight", 100.0f);
    Set(cp, "CharColor", Rgb(0, 0, 0));
    body->insertControlCharacter(R(cursor), text::ControlCharacter::PARAGRAPH_BREAK, false);
    body->insertControlCharacter(R(cursor), text::ControlCharacter::PARAGRAPH_BREAK, false);
    Set(cp, "CharHeight", 8.0f);

    const int count = static_cast<int>(job.scenes.size());
    // Two table rows for every four scenes: 9 scenes give 2 × 3 = 6 rows, and no scenes give 2
    // empty rows.
    const int rows = 2 * std::max(1, (count + 3) / 4);
    const uno::Reference<text::XTextTable> table = builder.NewTable(rows, 4);
    body->insertTextContent(R(cursor), C(table), false);
    // Four columns of 120 points (4233 hundredths of a millimetre) each.
    const Props tp = PropsOf(table);
    Set(tp, "HoriOrient", sal_Int16(3)); // LEFT
    Set(tp, "Width", sal_Int32(4 * 4233));
    NoRowSplits(table);

    // Scene k in column k mod 4 of rows 2 (k div 4) (caption) and the row below.
    std::vector<QStringList> texts(static_cast<std::size_t>(rows), QStringList(4, QString()));
    for (int k = 0; k < count; ++k) {
        const JobScene &scene = job.scenes[static_cast<std::size_t>(k)];
        // Scene k = 5 goes to 0-based row 2 (table row 3) in column B, and its texts to the row
        // below.
        const auto row = static_cast<std::size_t>(2 * (k / 4));
        texts[row][k % 4] = QStringLiteral("Scene n°") + scene.number;
        texts[row + 1][k % 4] = SceneLines(scene);
    }
    // One call fills the whole table, at 8 points.
    TextBuilder::SetTexts(table, QStringLiteral("A1:D%1").arg(rows), texts);
    // Each caption row stays on the page of its pictures.
    for (int row = 0; row < rows; row += 2) {
        const uno::Reference<table::XCellRange> range(table, uno::UNO_QUERY_THROW);
        // row + 1 turns a 0-based caption row into its name: rows 0, 2 and 4 become A1:D1, A3:D3
        // and A5:D5.
        Set(Props(range->getCellRangeByName(U(QStringLiteral("A%1:D%1").arg(row + 1))),
                  uno::UNO_QUERY_THROW),
            "ParaKeepTogether", true);
    }
    for (int k = 0; k < count; ++k) {
        const Picture &picture = pictures.get()[static_cast<std::size_t>(k)];
        if (!picture.graphic.is())
            continue;
        const uno::Reference<text::XText> cell =
            TextBuilder::CellText(table, CellName(k % 4, 2 * (k / 4) + 1));
        // The picture in a paragraph of its own above the texts.
        cell->insertControlCharacter(cell->getStart(), text::ControlCharacter::PARAGRAPH_BREAK,
                                     false);
        // Inserted at the cell's start, the picture goes into the empty paragraph just made, above
        // the texts, 4000 (40 mm) wide.
        builder.InsertPicture(cell, cell->getStart(), picture, 4000);
    }
}

} // namespace vidora::office
