/*
 * Fills a new spreadsheet with one scene list in two layouts, BuildCalc and BuildExcel. Both go
 * the same way: Sheet reduces the document to a single sheet, the page style is set and its header
 * and footer are edited, FillSceneRows writes the headings in B7:I7 with one row per scene below
 * them, and SetBorders draws the table's lines. Sheet holds the document and that sheet, so every
 * later call addresses the same sheet. Its cells are named like "B7:I10" or given as a column and
 * a row counted from 0.
 */
#include "sheetexport.h"

#include "unocalls.h"

#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XHeaderFooterContent.hpp>
#include <com/sun/star/sheet/XSheetCellRangeContainer.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/BorderLine.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/util/CellProtection.hpp>

#include <vector>

namespace vidora::office {

namespace {

// The one sheet an export writes to. Most methods are one or a few remote calls on it. The sheet's
// index is read once and kept for Ranges.
class Sheet
{
public:
    Sheet(const uno::Reference<lang::XComponent> &doc, const QString &name) : m_doc(doc)
    {
        uno::Reference<sheet::XSpreadsheetDocument> sdoc(doc, uno::UNO_QUERY_THROW);
        uno::Reference<sheet::XSpreadsheets> sheets = sdoc->getSheets();
        // The names are taken before any insertion, so the loop below removes every sheet but
        // `wanted` and never the new one.
        const uno::Sequence<OUString> before = sheets->getElementNames();
        const OUString wanted = U(name);
        // The wanted sheet is added after the existing ones and before any of them is removed, so
        // the document keeps at least one sheet throughout. A sheet of that name that already
        // exists is kept, with its contents.
        if (!sheets->hasByName(wanted))
            sheets->insertNewByName(wanted, static_cast<sal_Int16>(before.getLength()));
        for (const OUString &old : before)
            if (old != wanted)
                sheets->removeByName(old);
        m_sheet.set(sheets->getByName(wanted), uno::UNO_QUERY_THROW);
    }

    // Column and row count from 0: (1, 1) is B2 and (0, 3) is A4.
    void SetText(sal_Int32 column, sal_Int32 row, const QString &value)
    {
        // A string, never a formula: quotes and "=" in a title stay text.
        uno::Reference<text::XText> cell(m_sheet->getCellByPosition(column, row),
                                         uno::UNO_QUERY_THROW);
        cell->setString(U(value));
    }

    // A block given by name, such as "B7:I7", as a property set for Set.
    Props Range(const QString &name)
    {
        return Props(m_sheet->getCellRangeByName(U(name)), uno::UNO_QUERY_THROW);
    }

    // Texts of a block of cells in one call.
    void SetTexts(const QString &range, const std::vector<QStringList> &rows)
    {
        // The callers size the block and `rows` alike: for three scenes FillSceneRows gives
        // B7:I10, four rows of eight texts.
        uno::Reference<sheet::XCellRangeData>(m_sheet->getCellRangeByName(U(range)),
                                              uno::UNO_QUERY_THROW)
            ->setDataArray(DataArray(rows));
    }

    // Several blocks of this sheet as one object, whose properties are set
    // on all of them at once; `blocks` are (first column, first row, last
    // column, last row) from 0.
    Props Ranges(const std::vector<table::CellRangeAddress> &blocks)
    {
        uno::Reference<lang::XMultiServiceFactory> factory(m_doc, uno::UNO_QUERY_THROW);
        uno::Reference<sheet::XSheetCellRangeContainer> ranges(
            factory->createInstance(U("com.sun.star.sheet.SheetCellRanges")), uno::UNO_QUERY_THROW);
        // CellRangeAddress also carries a sheet index, which callers leave at its default. It is
        // set here for each block, so that all of them point to this sheet.
        uno::Sequence<table::CellRangeAddress> addresses(static_cast<sal_Int32>(blocks.size()));
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            addresses.getArray()[static_cast<sal_Int32>(i)] = blocks[i];
            addresses.getArray()[static_cast<sal_Int32>(i)].Sheet = SheetIndex();
        }
        // With false, the blocks are added as given and not merged with each other.
        ranges->addRangeAddresses(addresses, false);
        return Props(ranges, uno::UNO_QUERY_THROW);
    }

    Props Columns(const QString &name)
    {
        uno::Reference<table::XColumnRowRange> range(m_sheet->getCellRangeByName(U(name)),
                                                     uno::UNO_QUERY_THROW);
        return Props(range->getColumns(), uno::UNO_QUERY_THROW);
    }

    Props Style()
    {
        // The sheet names its page style, and PageStyle returns the style object of that name.
        OUString name;
        PropsOf(m_sheet)->getPropertyValue(U("PageStyle")) >>= name;
        return PageStyle(m_doc, name);
    }

    // The header or footer content of the page style, changed by `fill`.
    template <typename Fill>
    void EditHeaderFooter(const Props &style, const char *property, Fill fill)
    {
        // The content is fetched, edited by `fill` and then set back on the style; only that last
        // step puts the edits into the style.
        uno::Reference<sheet::XHeaderFooterContent> content(style->getPropertyValue(U(property)),
                                                            uno::UNO_QUERY_THROW);
        fill(content);
        style->setPropertyValue(U(property), uno::Any(content));
    }

    const uno::Reference<lang::XComponent> &Doc() const { return m_doc; }

private:
    sal_Int16 SheetIndex()
    {
        // Read on the first Ranges call; -1 marks it as not yet read.
        if (m_index < 0)
            m_index = uno::Reference<sheet::XCellRangeAddressable>(m_sheet, uno::UNO_QUERY_THROW)
                          ->getRangeAddress()
                          .Sheet;
        return m_index;
    }

    uno::Reference<lang::XComponent> m_doc;
    uno::Reference<sheet::XSpreadsheet> m_sheet;
    sal_Int16 m_index = -1;
};

// Eight headings for the eight columns B to I, in the order in which SceneTexts gives a scene's
// texts.
const QStringList kHeadings = {"Number",   "Start",    "End",   "Duration",
                               "Datecode", "Timecode", "Title", "Subtitle"};

QStringList SceneTexts(const JobScene &s)
{
    return {s.number, s.start, s.end, s.duration, s.datecode, s.timecode, s.title, s.subtitle};
}

// The headings in row 7 (B7:I7), one row per scene from row 8, even scenes
// shaded; returns the last scene row (7 without scenes). Each remote call
// is a round trip to the office, slow on a busy machine: the texts go in as
// one block and the shaded rows take their colour together.
int FillSceneRows(Sheet &sheet, const ExportJob &job, const QStringList &headings, sal_Int32 shade)
{
    // The headings come first and then one row per scene, so rows[0] lands in row 7 and scene n
    // (counted from 1) in row 7 + n.
    std::vector<QStringList> rows{headings};
    for (const JobScene &scene : job.scenes)
        rows.push_back(SceneTexts(scene));
    const int count = static_cast<int>(job.scenes.size());
    // Rows here count from 1. With 3 scenes the block is B7:I10 and last is 10; with none it is
    // B7:I7, the headings alone.
    const int last = count + 7;
    sheet.SetTexts(QStringLiteral("B7:I%1").arg(last), rows);
    std::vector<table::CellRangeAddress> shaded;
    // counter is a scene's number counted from 1. Its row counted from 1 is counter + 7, so its
    // 0-based row is counter + 6: scene 2 sits in row 9 (0-based 8), and with 3 scenes it is the
    // only shaded row.
    for (int counter = 2; counter <= count; counter += 2) {
        table::CellRangeAddress row;
        row.StartColumn = 1; // B
        row.EndColumn = 8;   // I
        row.StartRow = row.EndRow = counter + 7 - 1;
        shaded.push_back(row);
    }
    // Without a second scene nothing is shaded and no range object is made.
    if (!shaded.empty())
        Set(sheet.Ranges(shaded), "CellBackColor", shade);
    return last;
}

void SetBorders(Sheet &sheet, int last, const char *rightColumn)
{
    const table::BorderLine line = Line(25);
    Set(sheet.Range(QStringLiteral("B7:I%1").arg(last)), "LeftBorder", line);
    Set(sheet.Range(QStringLiteral("%1:I%2").arg(QLatin1String(rightColumn)).arg(last)),
        "RightBorder", line);
    Set(sheet.Range(QStringLiteral("B7:I7")), "TopBorder", line);
    Set(sheet.Range(QStringLiteral("B7:I7")), "BottomBorder", line);
    Set(sheet.Range(QStringLiteral("B%1:I%1").arg(last)), "BottomBorder", line);
}

} // namespace

// The Calc layout: an A4 landscape page, the file's name in bold blue in the header, three italic
// lines and the page fields in the footer, grey even rows and two notes that are left out of a
// printout.
void BuildCalc(const uno::Reference<lang::XComponent> &doc, const ExportJob &job)
{
    Sheet sheet(doc, job.sheetName);
    const Props style = sheet.Style();
    Set(style, "IsLandscape", true);
    // Page sizes are in 1/100 mm: 297 by 210 mm, an A4 page turned on its side.
    Set(style, "Height", sal_Int32(21000));
    Set(style, "Width", sal_Int32(29700));
    Set(style, "FooterIsOn", true);
    Set(style, "FooterIsShared", true);
    // With shared headers and footers, left and right pages show the same content, so editing the
    // right-page content sets it for every page.
    Set(style, "HeaderIsOn", true);
    Set(style, "HeaderIsShared", true);
    sheet.EditHeaderFooter(style, "RightPageHeaderContent", [&](const auto &content) {
        const uno::Reference<text::XText> center = content->getCenterText();
        const uno::Reference<text::XTextCursor> cursor = ClearedCursor(center);
        SetFont(PropsOf(cursor), 12, 150, awt::FontSlant_NONE, Rgb(0, 0, 255));
        center->insertString(R(cursor), U(job.video.toLower()), false);
    });
    sheet.EditHeaderFooter(style, "RightPageFooterContent", [&](const auto &content) {
        const uno::Reference<text::XText> left = content->getLeftText();
        const uno::Reference<text::XTextCursor> cursor = ClearedCursor(left);
        SetFont(PropsOf(cursor), 8, 100, awt::FontSlant_ITALIC, Rgb(0, 0, 0));
        InsertLines(left, cursor,
                    {QStringLiteral("List of scenes of the file  ") + job.video,
                     QStringLiteral("Realized with ") + job.appVersionText, job.exportDate});
        // The centre part is emptied, so only the left lines and the right page fields remain.
        content->getCenterText()->setString(OUString());
        const uno::Reference<text::XText> right = content->getRightText();
        InsertPageFields(doc, right, ClearedCursor(right), QStringLiteral("\t\tPage "),
                         QStringLiteral(" on"), false);
    });

    const Props headings = sheet.Range(QStringLiteral("B7:I7"));
    Set(headings, "CharHeight", 12.0f);
    Set(headings, "CharColor", Rgb(0, 0, 255));
    Set(headings, "CellBackColor", Rgb(250, 250, 128));
    // CharWeight 150 is bold on the awt::FontWeight scale, on which 100 is normal.
    Set(headings, "CharWeight", 150.0f);
    const int last = FillSceneRows(sheet, job, kHeadings, Rgb(230, 230, 230));

    Set(sheet.Columns(QStringLiteral("B7:I7")), "OptimalWidth", true);
    SetBorders(sheet, last, "B7");

    // The notes go in B2 and B4 and B3 stays empty. Their protection below has IsPrintHidden set,
    // which marks B2:B4 to be left out of a printout, as the B4 note tells.
    sheet.SetText(
        1, 1, QStringLiteral("NB:The header and footer of the page contain the name of the file."));
    Set(sheet.Range(QStringLiteral("B2")), "CharHeight", 10.0f);
    sheet.SetText(1, 3, QStringLiteral("(this text will be hidden when printed.)"));
    Set(sheet.Range(QStringLiteral("B4")), "CharHeight", 8.0f);
    util::CellProtection protection;
    protection.IsLocked = true;
    protection.IsFormulaHidden = false;
    protection.IsHidden = false;
    protection.IsPrintHidden = true;
    Set(sheet.Range(QStringLiteral("B2:B4")), "CellProtection", protection);
}

// The Excel layout: plain header and footer texts with no fonts set, the file's name again in A4,
// headings of normal weight, a "Terminated at" line below the table and wrapped subtitles.
void BuildExcel(const uno::Reference<lang::XComponent> &doc, const ExportJob &job)
{
    Sheet sheet(doc, job.sheetName);
    const Props style = sheet.Style();
    Set(style, "HeaderIsOn", true);
    Set(style, "FooterIsOn", true);
    // All three header parts are set, so none of the style's earlier header text is left.
    sheet.EditHeaderFooter(style, "RightPageHeaderContent", [&](const auto &content) {
        content->getLeftText()->setString(OUString());
        content->getCenterText()->setString(U(job.video.toLower()));
        content->getRightText()->setString(OUString());
    });
    sheet.EditHeaderFooter(style, "RightPageFooterContent", [&](const auto &content) {
        const uno::Reference<text::XText> left = content->getLeftText();
        InsertLines(left, ClearedCursor(left),
                    {QStringLiteral("List of scenes of the video file:"), job.video.toLower(),
                     QStringLiteral("exported by Vidora version %1 %2")
                         .arg(job.versionText, job.language)});
        content->getCenterText()->setString(OUString());
        const uno::Reference<text::XText> right = content->getRightText();
        InsertPageFields(doc, right, ClearedCursor(right), QStringLiteral("Page "),
                         QStringLiteral(" sur "), false);
    });

    sheet.SetText(0, 3, job.video.toLower());
    const Props title = sheet.Range(QStringLiteral("A4"));
    Set(title, "CharColor", Rgb(0, 0, 255));
    Set(title, "CharHeight", 12.0f);
    Set(title, "CharWeight", 150.0f);

    // Index 6 is column H, which this layout calls "Caption" instead of "Title".
    QStringList headings = kHeadings;
    headings[6] = QStringLiteral("Caption");
    const Props heads = sheet.Range(QStringLiteral("B7:I7"));
    Set(heads, "CharColor", Rgb(0, 0, 255));
    Set(heads, "CellBackColor", Rgb(250, 250, 128));
    Set(heads, "CharHeight", 12.0f);
    Set(heads, "CharWeight", 100.0f);
    const int last = FillSceneRows(sheet, job, headings, Rgb(208, 208, 208));
    // last - 7 is the number of scenes.
    const int counter = last - 7;

    // The 0-based row counter + 8 is row last + 2 counted from 1, which leaves one blank row below
    // the table: with 3 scenes last is 10 and the line goes to A12.
    sheet.SetText(0, counter + 9 - 1, QStringLiteral("Terminated at ") + job.terminatedAt);
    if (counter > 0)
        Set(sheet.Range(QStringLiteral("I8:I%1").arg(last)), "IsTextWrapped", true);
    // B1:I1 spans the same columns, B to I, as the table.
    Set(sheet.Columns(QStringLiteral("B1:I1")), "OptimalWidth", true);
    SetBorders(sheet, last, "I7");
    // Orientation and size are set last in this layout, with the same values as in BuildCalc.
    Set(style, "IsLandscape", true);
    Set(style, "Width", sal_Int32(29700));
    Set(style, "Height", sal_Int32(21000));
}

} // namespace vidora::office
