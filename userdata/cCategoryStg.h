// cCategoryStg: the store of the table Categories (bookmark categories). Callers make one on the
// stack for an operation and open it with openDatabase.
//
// Names are compared without regard to letter case wherever a category is looked up by name. A
// deleted category stays as a row (deleted 1); adding a category of the same name revives it with its
// old catid. A category write that commits appends a change of the categories to the change journal
// (the sub-panes list them again); it asks for no sync and drops no search result: the bookmark rows
// carry their category's name to the server.
//
// A store object belongs to one thread at a time; several may be used on different threads at once.
// Every operation except openDatabase needs the store open.
#pragma once

#include <cstdint>
#include <memory>

#include "userdata/cCategory.h"
#include "userdata/cSQLiteDbBase.h"

class cCategoryStg : public cSQLiteDbBase {
public:
    // Orders of categoryAtOffset and nextCategory.
    enum : std::int32_t { kByCatid = 0, kByName = 1, kByRecid = 2 };

    cCategoryStg() = default;
    ~cCategoryStg() override;

    bool isOpen() const override { return m_ready && cSQLiteDbBase::isOpen(); }
    // Opens the share and creates or upgrades the table.
    virtual bool openOrCreate(const cLString16& path, bool report);
    virtual void close();
    bool openDatabase(bool report) { return openOrCreate(databasePath(), report); }
    // The same, for a write that follows: written (open), or why not.
    WriteAnswer openForWriting(bool report);

    // The live category of that name (case-insensitive). The unique_ptr forms make a new record when
    // the pointer is empty.
    bool findCategoryByName(const cLString16& name, cCategory& record);
    bool findCategoryByName(const cLString16& name, std::unique_ptr<cCategory>& record);
    // The category with that id, live or deleted.
    bool findCategoryById(std::uint16_t catid, cCategory& record);
    bool findCategoryById(std::uint16_t catid, std::unique_ptr<cCategory>& record);
    // The same two look-ups: found, none, or could not read.
    ReadAnswer readCategoryByName(const cLString16& name, cCategory& record);
    ReadAnswer readCategoryById(std::uint16_t catid, cCategory& record);
    // The row at `offset` in the order (live rows only unless includeDeleted); false past the end.
    bool categoryAtOffset(std::int32_t offset, cCategory& record, std::int32_t order, bool includeDeleted);
    bool categoryAtOffset(
        std::int32_t offset, std::unique_ptr<cCategory>& record, std::int32_t order, bool includeDeleted);
    bool firstCategory(cCategory& record, std::int32_t order, bool includeDeleted)
    {
        return categoryAtOffset(0, record, order, includeDeleted);
    }
    // The row after `record` in the order, read into `record`.
    bool nextCategory(cCategory& record, std::int32_t order, bool includeDeleted);
    // The number of live categories; 0 on failure.
    std::uint16_t countCategories();

    // Adds a category by name (the record carries the name; recid and deleted must be 0). An existing
    // live category of that name, or a revived deleted one, is read into the record instead. In one
    // transaction (a savepoint inside this thread's): written, or why not, with the table and the
    // record as they were.
    WriteAnswer createCategory(cCategory& record, bool report, bool keepTimestamp);
    bool addCategory(cCategory& record, bool report, bool keepTimestamp)
    {
        return createCategory(record, report, keepTimestamp).isWritten();
    }
    // Writes the record: updates timestamp and deleted of a stored row, or inserts a new row with its
    // catid (replacing any row of that catid).
    WriteAnswer storeCategory(cCategory& record, bool report, bool keepTimestamp);
    bool writeCategory(cCategory& record, bool report, bool keepTimestamp)
    {
        return storeCategory(record, report, keepTimestamp).isWritten();
    }
    // Soft delete; a record without recid is found by catid first (and added when it has no row).
    WriteAnswer retireCategory(cCategory& record, bool report, bool keepTimestamp);
    bool markCategoryDeleted(cCategory& record, bool report, bool keepTimestamp)
    {
        return retireCategory(record, report, keepTimestamp).isWritten();
    }
    // Soft-deletes every live category (with one new timestamp unless kept), in one statement.
    WriteAnswer deleteAllCategories(bool report, bool keepTimestamp);
    // Gives the stored row `record.recid` the record's name and a new timestamp, in one statement
    // (refused, failed 0, for no record or one without recid).
    WriteAnswer renameCategory(cCategory* record, bool report);
    // Removes the row for good.
    bool deleteCategoryRow(std::int64_t recid);

private:
    ReadAnswer readOne(const char* sql, const cSQLValues& values, cCategory& record, bool report = false);
    WriteAnswer addCategoryRow(cCategory& record, bool report, bool keepTimestamp);

    bool m_ready = false;
};
