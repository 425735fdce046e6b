// A calendar of two readings a day ("January 1 - Morning", "January 1 - Evening", ... 730 readings,
// no 29 February of its own) opened for the first time on 29 February of a leap year, and read through
// every question the reader asks of a devotional on a first start: the day's reading, each reading's
// date, name and section, the readings due, the page of today's reading.
#include "documents/cDateDoc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocTestSupport.h"
#include "engine/foundation/Calendar.h"
#include "engine/foundation/cSimpleDateClock.h"

using doctest::folder;
using doctest::str;

namespace {

cSimpleDate g_today(2, 29, 2028);
cSimpleDate leapDayClock()
{
    return g_today;
}

cTvkBookBuilder twiceADay(std::uint16_t bookId, bool monthHeadings)
{
    cTvkBookBuilder b;
    b.kind = cTvkBookBuilder::Kind::Dated;
    b.info.bookName = "Morning and Evening";
    b.info.abbreviatedTitle = "M&E";
    b.info.publisherId = 7;
    b.info.bookId = bookId;
    std::vector<std::uint32_t> readings;
    for (int month = 1; month <= 12; ++month) {
        const std::uint32_t heading = monthHeadings ? b.addSection({monthName(month), 1, monthName(month), 0}) : 0;
        for (int day = 1; day <= daysInMonth(month, 2001); ++day)
            for (const char* part : {" - Morning", " - Evening"}) {
                const std::string title = std::string(monthName(month)) + " " + std::to_string(day) + part;
                const std::uint32_t s =
                    b.addSection({title, std::uint8_t(monthHeadings ? 2 : 1), "Text of " + title + ".", 0});
                readings.push_back(monthHeadings && month == 1 && day == 1 && part[3] == 'M' ? heading : s);
            }
    }
    b.setReadings(readings, 1, 1);
    return b;
}

TEST(TwiceADayCalendar, OpensAndAnswersOnTheLeapDay)
{
    simpledateclock::setClock(&leapDayClock);
    for (const bool headings : {false, true}) {
        SCOPED_TRACE(headings ? "with month headings" : "without headings");
        const std::uint16_t bookId = headings ? 61 : 60;
        const std::string file = folder().write(twiceADay(bookId, headings), "twice" + std::to_string(bookId) + ".tvk");
        for (const cSimpleDate& today : {cSimpleDate(2, 29, 2028), cSimpleDate(2, 28, 2027), cSimpleDate(3, 1, 2028),
                 cSimpleDate(12, 31, 2028), cSimpleDate(1, 1, 2029)}) {
            g_today = today;
            cDateDoc doc;
            doctest::openDoc(doc, file);
            ASSERT_TRUE(doc.isCalendar());
            const std::uint32_t n = doc.numReadings();
            ASSERT_EQ(n, 730u);
            // The day's reading is that day's morning (28 February's on the leap day).
            const std::uint32_t todays = doc.readingNumberForDate(cSimpleDate());
            const int dayOfYear = today.month() == 2 && today.day() == 29
                ? 59
                : cSimpleDate(today.month(), today.day(), 2001).daysBetween(cSimpleDate(1, 1, 2001)) + 1;
            EXPECT_EQ(todays, std::uint32_t(2 * dayOfYear - 1)) << today.year();
            for (std::uint32_t r = 0; r <= n + 1; ++r) {
                cSimpleDate date;
                doc.dateForReadingNumber(r, date);
                if (r >= 1 && r <= n) {
                    EXPECT_TRUE(date.isValid()) << r;
                }
                const std::uint32_t section = doc.sectionForReadingNumber(r);
                if (r >= 1 && r <= n) {
                    ASSERT_NE(section, 0xFFFFFFFFu) << r;
                    EXPECT_EQ(doc.ReadingNumberForSection(section), r);
                    cLString8 bar;
                    doc.GetPositionNameForTitleBar(bar, section, true, false);
                    EXPECT_FALSE(str(bar).empty()) << r;
                }
            }
            // Through today: its evening too.
            EXPECT_EQ(doc.lastReadingDueThroughDate(cSimpleDate()), todays + 1);
            cRenderParams params;
            params.setOptions(params.options() | cRenderParams::kTodaysReading);
            ASSERT_EQ(0u, doc.GoTo(params));
            cLString16 name;
            ASSERT_TRUE(doc.GetLocationName(name, false, false, nullptr));
            EXPECT_FALSE(str(name).empty());
            EXPECT_EQ(doc.FirstUnreadReadingNumber(), 1u);
        }
    }
    simpledateclock::setClock(nullptr);
}

}  // namespace
