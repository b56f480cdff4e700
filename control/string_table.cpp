/*
 * Looks up the module's own texts in one constant table that is compiled in and sorted by id, then
 * language. A lookup finds the run of entries for an id by binary search and walks it for the
 * language, with English as the fallback. A second function walks the whole table and passes on
 * the English texts. The order that the binary search needs is checked at compile time, and
 * nothing changes the table at run time.
 */
#include "control/string_table.h"

#include <algorithm>
#include <iterator>

namespace vodid::control {

namespace {

// One text in one language. An id with translations has one entry for each language, side by side:
// 32786 has German, English and French.
struct Entry {
    UINT id;
    // Compared for exact equality, with no step from a regional variant to its main language. A
    // caller who asks for 2055, the German of Switzerland, does not get the 1031 text but the
    // English one.
    LCID lcid;
    // Points to a literal, which stays valid as long as the module is loaded. Placeholders such as
    // the %d in 34123 are handed out as they stand, for the caller to fill in.
    const char16_t* text;
};

// Sorted by id, then language. The module's dialogs, pages and messages read these through
// LoadModuleString when the host product's store has no text of its own.
constexpr Entry kStrings[] = {
    {1, kLangEnglish, u"VODID Control"},
    {3, kLangEnglish, u"Pen Statistics"},
    {5, kLangEnglish, u"VODID Property Page"},
    {12, kLangEnglish, u"Samples"},
    {200, kLangEnglish, u"Graph"},
    {203, kLangEnglish, u"VODID Pen Property Page"},
    {204, kLangEnglish, u"Pens"},
    {340, kLangEnglish, u"Import/Export Pens"},
    {32002, kLangEnglish, u"Print the current chart"},
    {32004, kLangEnglish, u"Select zoom area"},
    {32005, kLangEnglish, u"Display popup pen statistics"},
    {32006, kLangEnglish, u"Copy Chart Image To Clipboard"},
    {32008, kLangEnglish, u"Zoom in by 2x"},
    {32009, kLangEnglish, u"Zoom out by 2x"},
    {32010, kLangEnglish, u"Restore 1:1 zoom"},
    {32011, kLangEnglish, u"Allow Y Zooming"},
    {32012, kLangEnglish, u"Manually select pan/zoom parameters"},
    {32013, kLangEnglish, u"Add new pen to graph"},
    {32104, kLangEnglish, u"Properties"},
    {32105, kLangEnglish, u"Edit"},
    {32106, kLangEnglish, u"Construction of ServerManager failed with hr = %ld"},
    {32107, kLangEnglish, u"Illegal File Name!"},
    {32108, kLangEnglish, u"Please Locate the Servers.dat file!"},
    {32109, kLangEnglish, u"Quick Settings"},
    {32110, kLangEnglish, u"Zoom"},
    {32112, kLangEnglish, u"Yes"},
    {32113, kLangEnglish, u"No"},
    {32114, kLangEnglish, u"Online"},
    {32115, kLangEnglish, u"Connected"},
    {32116, kLangEnglish, u"Minimum"},
    {32117, kLangEnglish, u"Maximum"},
    {32118, kLangEnglish, u"Mean"},
    {32119, kLangEnglish, u"Standard Deviation"},
    {32120, kLangEnglish, u"Range"},
    {32784, kLangEnglish, u"Item Not Found In Collection"},
    {32785, kLangEnglish, u"Add Pen"},
    {32786, kLangGerman, u"Schnelleinstellungen"},
    {32786, kLangEnglish, u"Quick Settings"},
    {32786, kLangFrench, u"Paramètres rapides"},
    {32793, kLangEnglish, u"Min"},
    {32794, kLangEnglish, u"Max"},
    {32795, kLangEnglish, u"None"},
    {32801, kLangEnglish, u"Panelwright Config Files (*.dat)|*.dat|All Files (*.*)|*.*||"},
    {32802, kLangEnglish, u"Legend"},
    {32803, kLangEnglish,
     u"This is a time based chart!  You cannot use SAMPLES here.  You must change the Chart Type To 'Event' "
     u"first."},
    {32804, kLangEnglish,
     u"This is an event based chart!  You can only use SAMPLES here.  You must change the Chart Type To "
     u"'Time' "
     u"first."},
    {32805, kLangEnglish, u"Description"},
    {32806, kLangEnglish, u"Value"},
    {32807, kLangEnglish, u"Pen = %s"},
    {32808, kLangEnglish, u"Date/Time = %s"},
    {32809, kLangEnglish, u"Value = %.4f"},
    {32810, kLangEnglish, u"Quality = %s"},
    {32811, kLangEnglish, u"Good"},
    {32812, kLangEnglish, u"Bad"},
    {32813, kLangEnglish, u"Ln = %.4f"},
    {32814, kLangEnglish, u"Log10 = %.4f"},
    {32815, kLangEnglish, u"Id = %d"},
    {32816, kLangEnglish, u"Pen Max = %f"},
    {32817, kLangEnglish, u"Pen Min = %f"},
    {32818, kLangEnglish, u"Pen Mean = %f"},
    {32819, kLangEnglish, u"Pen Range = %f"},
    {32820, kLangEnglish, u"Pen StdDev = %f"},
    {32821, kLangEnglish, u"Offline Mode"},
    {32822, kLangEnglish, u"Online Mode"},
    {32826, kLangEnglish, u"Are you sure you want to delete all of the selected pens?"},
    {32827, kLangEnglish, u"Name is not unique!"},
    {32830, kLangEnglish, u"Pen Name"},
    {32831, kLangEnglish, u"Point Value"},
    {32832, kLangEnglish, u"Point Ln Value"},
    {32833, kLangEnglish, u"Point Log Value"},
    {32834, kLangEnglish, u"Point Number"},
    {32835, kLangEnglish, u"Point Date"},
    {32836, kLangEnglish, u"Pen Max"},
    {32837, kLangEnglish, u"Pen Min"},
    {32838, kLangEnglish, u"Pen Range"},
    {32839, kLangEnglish, u"Pen StdDev"},
    {32840, kLangEnglish, u"Pen Mean"},
    {32841, kLangEnglish, u"Point Quality"},
    {32854, kLangEnglish, u"TimeZone = %s"},
    {32855, kLangEnglish, u"Required entry missing."},
    {32856, kLangEnglish, u"Refresh"},
    {32857, kLangEnglish, u"The min value must be less then the max value."},
    {32858, kLangEnglish, u"Data Invalid"},
    {33113, kLangEnglish, u"Axis Properties"},
    {33154, kLangEnglish, u"Color Ranges"},
    {33201, kLangEnglish, u"Months"},
    {33202, kLangEnglish, u"Days"},
    {33203, kLangEnglish, u"Years"},
    {33204, kLangEnglish, u"Hours"},
    {33205, kLangEnglish, u"Minutes"},
    {33206, kLangEnglish, u"Seconds"},
    {33207, kLangEnglish, u"Duration Calculation"},
    {33208, kLangEnglish, u"Use Quality Sets"},
    {33209, kLangEnglish, u"Vodid Point-Quality Definitions"},
    {33219, kLangEnglish, u"NewSet"},
    {33230, kLangEnglish, u"Pen"},
    {33259, kLangEnglish, u"Pen Group Files (*.tgr)|*.tgr||"},
    {33260, kLangEnglish, u"Please select a filename first!"},
    {33261, kLangEnglish, u"Import was successful."},
    {33262, kLangEnglish, u"Export was successful."},
    {33263, kLangEnglish, u"Nothing to do."},
    {33264, kLangEnglish, u"The specified file name is invalid."},
    {33265, kLangEnglish, u"Error importing file."},
    {33300, kLangEnglish, u"Cluster Name"},
    {33301, kLangEnglish, u"Server Machine Name"},
    {33302, kLangEnglish, u"Server Class ID"},
    {33303, kLangEnglish, u"Change File"},
    {33304, kLangEnglish, u"Vodid Cluster Selection"},
    {33350, kLangEnglish, u"Duration Length"},
    {33351, kLangEnglish, u"Duration Type"},
    {33352, kLangEnglish, u"Move Duration Length"},
    {33353, kLangEnglish, u"Move Duration Type"},
    {33354, kLangEnglish, u"Start Time"},
    {33355, kLangEnglish, u"Start Date"},
    {33356, kLangEnglish, u"Start ID"},
    {33357, kLangEnglish, u"Panning/Zooming"},
    {33358, kLangEnglish, u"The value in the 'Move Duration' field is not numeric!"},
    {33500, kLangEnglish, u"Displayed:"},
    {33501, kLangEnglish, u"Not Displayed:"},
    {33502, kLangEnglish, u"Tooltip Configuration"},
    {34003, kLangEnglish, u"OK"},
    {34004, kLangEnglish, u"Cancel"},
    {34005, kLangEnglish, u"Apply"},
    {34010, kLangEnglish, u"Close"},
    {34018, kLangGerman, u"Anpassen..."},
    {34018, kLangEnglish, u"Customize..."},
    {34018, kLangFrench, u"Personnaliser..."},
    {34114, kLangEnglish, u"TSConfig.mdb"},
    {34119, kLangEnglish, u"Status"},
    {34120, kLangEnglish, u"Idle"},
    {34121, kLangEnglish, u"%d points, all outside current range - check time format"},
    {34122, kLangEnglish, u"%d point(s), all outside current range"},
    {34123, kLangEnglish, u"OK, %d points"},
    {34124, kLangEnglish, u"%d points - Error:"},
    {34125, kLangEnglish, u"Connecting..."},
    {34126, kLangEnglish, u"Failed to connect to VodidServer"},
    {34127, kLangEnglish, u"Failed to subscribe to VodidServer"},
    {34128, kLangEnglish, u"Connected to VodidServer - waiting for data..."},
    {34129, kLangEnglish, u"VodidServer Failed - Disconnecting"},
    {34130, kLangEnglish, u"Stopping updates..."},
    {34131, kLangEnglish, u"Disconnected"},
    {34132, kLangEnglish, u"Connected / idle"},
    {34133, kLangEnglish, u"Got event range - waiting for data..."},
    {34134, kLangEnglish, u"Failed to get event range"},
    {34135, kLangEnglish, u"Failed to get data for range"},
    {34136, kLangEnglish, u"Current range returned no data points"},
    {34137, kLangEnglish, u"Failed to set start-of-range in VodidServer"},
    {34138, kLangEnglish, u"Failed to get event-range from VodidServer"},
    {34139, kLangEnglish, u"Requesting updates from VodidServer..."},
    {34140, kLangEnglish, u"Connected - no data-points received for the current range."},
    {34141, kLangEnglish, u"Failed to tell VodidServer to start realtime mode."},
    {34142, kLangEnglish, u"DB Query Failure, code=0x%X"},
    {34152, kLangEnglish, u"Data Reduction"},
    {34153, kLangEnglish, u" (reduced from %d)"},
};

// The equal_range in findOwnString needs ids in rising order with equal ids side by side. An entry
// put in the wrong place stops the build here instead of making lookups miss at run time. Within
// an id the language number decides: for 34018 the order is 1031, 1033, 1036, so German stands
// before English.
static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings), [](const Entry& a, const Entry& b) {
    return a.id != b.id ? a.id < b.id : a.lcid < b.lcid;
}));

} // namespace

// Traced for 32786: with 1036 the loop passes German, notes English, then returns the French text;
// with 1031 it returns at the first entry; with 0 it runs to the end and falls back to "Quick
// Settings". For id 1 the run is a single English entry, so the language asked for makes no
// difference.
bool findOwnString(UINT id, LCID lcid, CString& text) {
    // The probe carries just the id. The comparison reads neither language nor text, so the 0 and
    // the null pointer have no effect and the range covers every language of the id. An id that
    // the table lacks, such as 2, gives an empty range.
    auto [first, last] = std::equal_range(std::begin(kStrings), std::end(kStrings), Entry{id, 0, nullptr},
                                          [](const Entry& a, const Entry& b) { return a.id < b.id; });
    const Entry* english = nullptr;
    for (auto it = first; it != last; ++it) {
        if (it->lcid == lcid) {
            text = it->text;
            return true;
        }
        // Noted but not returned yet, since the wanted language may still follow: French sorts
        // after English.
        if (it->lcid == kLangEnglish) english = &*it;
    }
    // Reached with null when the range was empty or held no English entry. The caller's text is
    // left untouched then, so the result has to be checked before the text is used.
    if (!english) return false;
    text = english->text;
    return true;
}

// Goes in table order, so the ids rise from call to call. fn is a plain function pointer and gets
// no context argument, so a caller that collects the texts needs state that fn can reach by
// itself. The pointers it receives stay valid after the call, because they refer to literals.
void forEachEnglishString(void (*fn)(UINT id, const char16_t* text)) {
    // Translations are skipped, so an id with three entries is passed on once: 32786 arrives as
    // "Quick Settings" alone.
    for (const Entry& e : kStrings)
        if (e.lcid == kLangEnglish) fn(e.id, e.text);
}

} // namespace vodid::control
