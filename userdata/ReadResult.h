// What a read of the user data answers: it found the thing, there is none, or the database could not
// be read (another program holds it, it is damaged, the disk failed), which says nothing of whether the
// thing is there. The answer is a value handed up from the statement to the caller: neither type turns
// into a bool, so a caller says which answers it takes, and cannot take "could not read" for "none"
// by forgetting to ask.
//
// ReadAnswer is the answer of a read that fills a record it is given; ReadResult<T> carries the value
// found. A failure keeps the SQLite result code of the statement that failed (the reason said to the
// user comes from SQLiteFailure.h).
#pragma once

#include <sqlite3.h>

#include <cassert>
#include <utility>

class [[nodiscard]] ReadAnswer {
public:
    static constexpr ReadAnswer found() { return ReadAnswer(Kind::Found, 0); }
    static constexpr ReadAnswer none() { return ReadAnswer(Kind::None, 0); }
    // `code`: the SQLite result code of the statement that failed, kept as its primary code
    // (SQLITE_ERROR when not known).
    static constexpr ReadAnswer couldNotRead(int code)
    {
        return ReadAnswer(Kind::CouldNotRead, (code & 0xff) != 0 ? code & 0xff : SQLITE_ERROR);
    }

    constexpr bool isFound() const { return m_kind == Kind::Found; }
    constexpr bool isNone() const { return m_kind == Kind::None; }
    constexpr bool couldNotRead() const { return m_kind == Kind::CouldNotRead; }
    // The failed statement's primary result code; 0 unless couldNotRead.
    constexpr int failureCode() const { return m_code; }
    // Found only when `alsoHolds` (a row found that is not the kind asked for is none); the other
    // answers stay.
    constexpr ReadAnswer foundOnlyIf(bool alsoHolds) const { return isFound() && !alsoHolds ? none() : *this; }

    constexpr bool operator==(const ReadAnswer&) const = default;

private:
    enum class Kind { Found, None, CouldNotRead };
    constexpr ReadAnswer(Kind kind, int code) : m_kind(kind), m_code(code) { }

    Kind m_kind;
    int m_code;
};

template <class T> class [[nodiscard]] ReadResult {
public:
    static ReadResult found(T value) { return ReadResult(ReadAnswer::found(), std::move(value)); }
    static ReadResult none() { return ReadResult(ReadAnswer::none(), T()); }
    static ReadResult couldNotRead(int code) { return ReadResult(ReadAnswer::couldNotRead(code), T()); }
    // The answer of a read that found nothing to carry (none, or could not read).
    static ReadResult notFound(ReadAnswer answer)
    {
        assert(!answer.isFound());
        return ReadResult(answer.isFound() ? ReadAnswer::none() : answer, T());
    }

    ReadAnswer answer() const { return m_answer; }
    bool isFound() const { return m_answer.isFound(); }
    bool isNone() const { return m_answer.isNone(); }
    bool couldNotRead() const { return m_answer.couldNotRead(); }
    int failureCode() const { return m_answer.failureCode(); }

    // Only when found.
    const T& value() const&
    {
        assert(isFound());
        return m_value;
    }
    T& value() &
    {
        assert(isFound());
        return m_value;
    }
    T&& value() &&
    {
        assert(isFound());
        return std::move(m_value);
    }

private:
    ReadResult(ReadAnswer answer, T value) : m_answer(answer), m_value(std::move(value)) { }

    ReadAnswer m_answer;
    T m_value;
};
