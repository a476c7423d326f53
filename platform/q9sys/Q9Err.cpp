/*
 * Maps the numeric status codes of the platform libraries, the decimal statuses among them, to
 * fixed English texts through one constant table that Q9ErrGetDescrStr searches in order. Nothing
 * is allocated, and the texts are string literals that last as long as the program does.
 */
#include "platform/q9sys/Q9Err.h"
#include "platform/q9sys/Q9BCDII.h"

#include <cstddef>

namespace
{

// One table entry: a status code and its text. The decimal status constants are int32_t, and they
// convert into this unsigned field as their positive values 8, 16 and 32, so they sit beside the
// other codes without clashing.
struct ErrText
{
    uint32_t code;
    const char* text;
};

// The one table of error texts of every platform stand-in. Keep it a plain
// list: to add a status, add one line.
const ErrText kErrTexts[] = {
    // Codes of the system's own exceptions.
    {Q9ERR_NO_MEMORY, "Not enough memory"},
    {Q9ERR_INVALID_ARG, "Invalid argument"},
    {Q9ERR_INTERNAL, "Internal error"},
    {Q9ERR_DIVIDE_BY_ZERO, "Decimal division by zero"}, // decimal status bit 0
    {Q9ERR_UNKNOWN, "Unknown error"},

    // Ini service.
    {Q9INI_S_DEFAULT_REPLACED, "Default ini file replaced"},
    {Q9INI_E_OPEN, "Cannot open ini file"},
    {Q9INI_E_BAD_HANDLE, "Invalid ini file handle"},
    {Q9INI_E_BAD_ARG, "Invalid ini file argument"},
    {Q9INI_E_WRITE, "Cannot write ini file"},

    // Log service.
    {Q9LOG_S_NOTE, "Log opened without a file"},
    {Q9LOG_E_OPEN, "Cannot open log file"},
    {Q9LOG_E_BAD_HANDLE, "Invalid log handle"},
    {Q9LOG_E_BAD_ARG, "Invalid log argument"},
    {Q9LOG_E_BAD_INI, "Log settings: ini file is not open"},
    {Q9LOG_E_WRITE, "Cannot write log file"},
    {Q9LOG_E_NO_MEMORY, "Not enough memory for a log line"},

    // Time parsing.
    {Q9TIME_E_FORMAT, "Invalid date-time text"},

    // Decimal formatting statuses passed through as codes (Q9BCDII.h).
    {Q9BCD_ST_BADVALUE, "Decimal value is not initialised or is corrupt"},
    {Q9BCD_ST_TOOLONG, "Decimal text is longer than 63 characters"},
    {Q9BCD_ST_INVALID, "Invalid decimal argument"},

    // Table, database and scheme libraries (platform/q9tbl/Q9DB.h, Q9Scheme.h).
    {12, "Table enumeration stopped by its callback"},
    {0x8001, "Invalid table library handle"},
    {0x8002, "Invalid table library argument"},
    {0x8003, "Table does not exist in the database"},
    {0x8004, "Table already exists in the database"},
    {0x8005, "Duplicate key in a unique index"},
    {0x8006, "No record with the key"},
    {0x8007, "Index number out of range"},
    {0x8008, "Table id out of range"},
    {0x8009, "Unknown storage back-end"},
    {0x800A, "Unknown database driver"},
    {0x800B, "Invalid database connection string"},
    {0x800C, "Unknown table storage type"},
    {0x800D, "Table connection is not connected"},
    {0x800E, "Table connection is already connected"},
    {0x800F, "Database error"},
    {0x8010, "No record in the key range"},
    {0x8011, "Commit without a transaction"},
    {0x8012, "Not allowed inside a transaction"},
    {0x8013, "Rollback without a transaction"},
    {0x8014, "Invalid table scheme descriptor"},
    {0x8015, "Scheme not found in the descriptor"},
    {0x8016, "Table or field not found in the scheme"},
    {0x8017, "Buffer too small for the scheme text"},
    {0x8018, "Table or database library not started"},
    {0x8019, "Stored record has the wrong size"},
    {0x801A, "Not enough memory for the table library"},
    {0x802C, "A transaction is already open"},
};

} // namespace

// Scans the table from the top and returns the text of the first entry whose code matches, so if a
// code were ever listed twice, only its first text could be returned. A code the table lacks, 0
// included, gives null, which a caller must test before printing; the cost is one linear pass over
// the few dozen entries.
const char* Q9ErrGetDescrStr(uint32_t code)
{
    for (const ErrText& e : kErrTexts)
    {
        if (e.code == code)
            return e.text;
    }
    return nullptr;
}
