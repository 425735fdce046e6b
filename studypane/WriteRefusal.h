// The words the study pane tells a change with that the user data refused (a WriteAnswer that is not
// written): the same for every change, single or bulk, in a toast or an alert. Plain text.
#pragma once

#include <QString>

#include "userdata/WriteAnswer.h"

namespace WriteRefusal {

// Why, as a sentence: another program holds the database, the disk is full, or it could not be
// written (any other failure, and a refusal before the database was asked).
inline QString reason(const WriteAnswer& answer)
{
    if (answer.anotherProgramHoldsTheDatabase())
        return QStringLiteral("Another program is using your notes database. Try again once it has let go.");
    if (answer.failureCode() == SQLITE_FULL)
        return QStringLiteral("The disk is full.");
    return QStringLiteral("Your notes database could not be written.");
}

// "<what>: <why>", as a toast says it ("The highlight was not saved: the disk is full.").
inline QString told(const QString& what, const WriteAnswer& answer)
{
    QString why = reason(answer);
    why[0] = why[0].toLower();
    return what + QStringLiteral(": ") + why;
}

}  // namespace WriteRefusal
