#include "userdata/cCategoryStg.h"

#include "userdata/UserDataJournal.h"

namespace {

const cSQLiteDbBase::TableSchema kCategoriesTable = {"Categories", 5,
    "CREATE TABLE Categories ( recid INTEGER PRIMARY KEY AUTOINCREMENT,timestamp TEXT,catid INTEGER UNIQUE,"
    "category TEXT,deleted INTEGER DEFAULT 0 )",
    "ALTER TABLE Categories ADD deleted INTEGER NOT NULL DEFAULT 0",
    "CREATE INDEX CategoriesDeletedIndex ON Categories (deleted, catid);"
    "CREATE INDEX CategoriesCategoryIndex ON Categories (deleted, category COLLATE NOCASE ASC)"};

constexpr const char* kColumns = "SELECT recid, timestamp, catid, category, deleted FROM Categories ";

}  // namespace

cCategoryStg::~cCategoryStg()
{
    cCategoryStg::close();
}

bool cCategoryStg::openOrCreate(const cLString16& path, bool report)
{
    m_ready = checkTables(path, {kCategoriesTable}, report);
    return m_ready;
}

WriteAnswer cCategoryStg::openForWriting(bool report)
{
    int rc = SQLITE_OK;
    m_ready = checkTables(databasePath(), {kCategoriesTable}, report, &rc);
    return m_ready ? WriteAnswer::written() : WriteAnswer::ofCode(rc != SQLITE_OK ? rc : SQLITE_CANTOPEN);
}

void cCategoryStg::close()
{
    m_ready = false;
    cSQLiteDbBase::close();
}

ReadAnswer cCategoryStg::readOne(const char* sql, const cSQLValues& values, cCategory& record, bool report)
{
    const ReadResult<cSQLRow> read = readFirstRow(sql, values, 5, report);
    if (!read.isFound())
        return read.answer();
    const cSQLRow& row = read.value();
    record.recid = row[0].toInt64();
    record.timestamp = cDBTimestamp {};
    record.parseTimestamp(row[1].chars());
    record.catid = static_cast<std::uint16_t>(row[2].toInt32());
    record.name.assignFromUTF8(row[3]);
    record.deleted = row[4].toInt32();
    return ReadAnswer::found();
}

ReadAnswer cCategoryStg::readCategoryByName(const cLString16& name, cCategory& record)
{
    return readOne(
        sqlOf({kColumns, "WHERE deleted = 0 AND category = ? COLLATE NOCASE"}).chars(), {cLString8(name)}, record);
}

bool cCategoryStg::findCategoryByName(const cLString16& name, cCategory& record)
{
    return readCategoryByName(name, record).isFound();
}

bool cCategoryStg::findCategoryByName(const cLString16& name, std::unique_ptr<cCategory>& record)
{
    return intoNewOrGiven(record, [&](cCategory& r) { return findCategoryByName(name, r); });
}

ReadAnswer cCategoryStg::readCategoryById(std::uint16_t catid, cCategory& record)
{
    return readOne(sqlOf({kColumns, "WHERE catid = ?"}).chars(), {catid}, record);
}

bool cCategoryStg::findCategoryById(std::uint16_t catid, cCategory& record)
{
    return readCategoryById(catid, record).isFound();
}

bool cCategoryStg::findCategoryById(std::uint16_t catid, std::unique_ptr<cCategory>& record)
{
    return intoNewOrGiven(record, [&](cCategory& r) { return findCategoryById(catid, r); });
}

bool cCategoryStg::categoryAtOffset(std::int32_t offset, cCategory& record, std::int32_t order, bool includeDeleted)
{
    const char* orderClause;
    switch (order) {
    case kByCatid:
        orderClause = "ORDER BY catid LIMIT 1 OFFSET ?";
        break;
    // recid orders names that differ only in case, so that paging by offset is stable.
    case kByName:
        orderClause = "ORDER BY category COLLATE NOCASE, recid LIMIT 1 OFFSET ?";
        break;
    case kByRecid:
        orderClause = "ORDER BY recid LIMIT 1 OFFSET ?";
        break;
    default:
        return false;  // no order: the statement would not parse
    }
    return readOne(sqlOf({kColumns, includeDeleted ? "" : "WHERE deleted = 0 ", orderClause}).chars(), {offset}, record)
        .isFound();
}

bool cCategoryStg::categoryAtOffset(
    std::int32_t offset, std::unique_ptr<cCategory>& record, std::int32_t order, bool includeDeleted)
{
    return intoNewOrGiven(record, [&](cCategory& r) { return categoryAtOffset(offset, r, order, includeDeleted); });
}

bool cCategoryStg::nextCategory(cCategory& record, std::int32_t order, bool includeDeleted)
{
    const char* filter = includeDeleted ? "" : "deleted = 0 AND ";
    switch (order) {
    case kByCatid:
        return readOne(
            sqlOf({kColumns, "WHERE ", filter, "catid > ? ORDER BY catid LIMIT 1"}).chars(), {record.catid}, record)
            .isFound();
    case kByName: {
        // Compared the way the rows are ordered (case-insensitively, then by recid), so that no row
        // is skipped or repeated.
        const cLString8 name(record.name);
        return readOne(sqlOf({kColumns, "WHERE ", filter,
                                 "(category > ? COLLATE NOCASE OR (category = ? COLLATE NOCASE AND recid > ?)) "
                                 "ORDER BY category COLLATE NOCASE, recid LIMIT 1"})
                           .chars(),
            {name, name, record.recid}, record)
            .isFound();
    }
    case kByRecid:
        return readOne(
            sqlOf({kColumns, "WHERE ", filter, "recid > ? ORDER BY recid LIMIT 1"}).chars(), {record.recid}, record)
            .isFound();
    default:
        return false;
    }
}

std::uint16_t cCategoryStg::countCategories()
{
    const std::int64_t count = selectNumber("SELECT COUNT(*) FROM Categories WHERE deleted = 0", {}, 0);
    return static_cast<std::uint16_t>(count > 0xFFFF ? 0xFFFF : count);
}

WriteAnswer cCategoryStg::addCategoryRow(cCategory& record, bool report, bool keepTimestamp)
{
    const ReadAnswer live = readCategoryByName(record.name, record);
    if (!live.isNone())
        return WriteAnswer::ofRead(live, WriteAnswer::written());
    if (!keepTimestamp)
        record.stampNow();
    const cLString8 ts = record.timestampText();
    const cLString8 name(record.name);
    // A deleted category of the name comes back (one row, with its id) under the name as typed now.
    const WriteAnswer revived =
        execWrite("UPDATE Categories SET deleted = 0, timestamp = ?, category = ? WHERE recid = (SELECT recid FROM "
                  "Categories WHERE deleted != 0 AND category = ? COLLATE NOCASE ORDER BY recid DESC LIMIT 1)",
            {ts, name, name}, report);
    if (!revived.isWritten())
        return revived;
    const ReadAnswer back = readCategoryByName(record.name, record);
    if (!back.isNone())
        return WriteAnswer::ofRead(back, WriteAnswer::written());
    // The next id is computed inside the statement; deleted categories count when taking the highest.
    const WriteAnswer inserted = execWrite(
        "INSERT INTO Categories (timestamp, catid, category, deleted) SELECT ?,CASE WHEN EXISTS (SELECT catid "
        "FROM Categories LIMIT 1) THEN 1 + (SELECT catid FROM Categories ORDER BY catid DESC LIMIT 1) ELSE 1 "
        "END AS catid,?,? WHERE NOT EXISTS (SELECT * FROM Categories WHERE category = ? COLLATE NOCASE)",
        {ts, name, record.deleted, name}, report);
    if (!inserted.isWritten())
        return inserted;
    const ReadAnswer added =
        readOne(sqlOf({kColumns, "WHERE category = ? COLLATE NOCASE "}).chars(), {name}, record, report);
    // None: the row just inserted is not there.
    return WriteAnswer::ofRead(added, WriteAnswer::failed(SQLITE_ERROR));
}

namespace {

// A write of the categories answered: when it was written, the journal says so.
WriteAnswer told(WriteAnswer answer)
{
    if (answer.isWritten())
        UserDataJournal::append(UserDataChange::of(UserDataChange::kCategories));
    return answer;
}

}  // namespace

WriteAnswer cCategoryStg::createCategory(cCategory& record, bool report, bool keepTimestamp)
{
    if (record.recid != 0 || record.deleted != 0)
        return WriteAnswer::failed(0);
    const cCategory before = record;
    const WriteAnswer answer =
        writeInTransaction([&] { return addCategoryRow(record, report, keepTimestamp); }, report);
    if (!answer.isWritten())
        record = before;
    return told(answer);
}

WriteAnswer cCategoryStg::storeCategory(cCategory& record, bool report, bool keepTimestamp)
{
    if (!keepTimestamp)
        record.stampNow();
    const cLString8 ts = record.timestampText();
    return told(storeRecord(
        record, "UPDATE Categories SET timestamp = ?, deleted = ? WHERE recid = ?", {ts, record.deleted, record.recid},
        [&] {
            cCategory old;
            const ReadAnswer there = readCategoryById(record.catid, old);
            if (!there.isFound())
                return WriteAnswer::ofRead(there, WriteAnswer::written());
            return execWrite("DELETE FROM Categories WHERE recid = ?", {old.recid});
        },
        "INSERT INTO Categories ( timestamp, catid, category, deleted ) VALUES ( ? , ? , ?, ?)",
        {ts, record.catid, cLString8(record.name), record.deleted}, report, report));
}

WriteAnswer cCategoryStg::retireCategory(cCategory& record, bool report, bool keepTimestamp)
{
    if (record.recid == 0) {
        const ReadAnswer stored = readCategoryById(record.catid, record);
        if (stored.couldNotRead())
            return WriteAnswer::ofUnread(stored);
        if (stored.isNone()) {
            const WriteAnswer added = createCategory(record, report, keepTimestamp);
            if (!added.isWritten())
                return added;
        }
    }
    record.deleted = 1;
    return storeCategory(record, report, keepTimestamp);
}

WriteAnswer cCategoryStg::deleteAllCategories(bool report, bool keepTimestamp)
{
    if (keepTimestamp)
        return told(execWrite("UPDATE Categories SET deleted = 1 WHERE deleted = 0 ", {}, report));
    return told(execWrite("UPDATE Categories SET deleted = 1 , timestamp = ? WHERE deleted = 0 ",
        {cDBRecord::timestampTextOf(nullptr)}, report));
}

WriteAnswer cCategoryStg::renameCategory(cCategory* record, bool report)
{
    if (record == nullptr || record->recid == 0)
        return WriteAnswer::failed(0);
    // A rename is a local change like any other, so it takes a new timestamp.
    record->stampNow();
    return told(execWrite("UPDATE Categories SET category = ?, timestamp = ? WHERE recid = ?",
        {cLString8(record->name), record->timestampText(), record->recid}, report));
}

bool cCategoryStg::deleteCategoryRow(std::int64_t recid)
{
    return exec("DELETE FROM Categories WHERE recid = ?", {recid});
}
