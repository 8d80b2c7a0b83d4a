#include "report/ics_output.h"

#include <libical/ical.h>

#include <cstdlib>
#include <memory>

#include "report/reading_text.h"
#include "report/repaired_text.h"
#include "text/fnv1a.h"

namespace {

struct ComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// The component's lines, CRLF-ended and folded at 75 octets by the library.
std::string Serialized(icalcomponent* component) {
    char* text = icalcomponent_as_ical_string_r(component);
    if (text == nullptr) {
        return {};
    }
    std::string out(text);
    std::free(text);
    return out;
}

// Names come from the command line: a calendar's text is UTF-8 without control characters, so
// anything else becomes U+FFFD. Line breaks and tabs stay; the library escapes line breaks.
std::string CalendarText(const std::string& text) {
    return RepairedText(
        text, [](char32_t c) { return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F; });
}

std::string Description(const std::array<CycleReading, 3>& readings) {
    std::string text;
    for (const CycleReading& reading : readings) {
        if (!text.empty()) {
            text += "\n";
        }
        text += std::string(CycleName(reading.cycle)) + ": " + PercentText(reading.percent) + ", " +
                TrendText(reading);
        if (reading.critical) {
            text += ", critical";
        }
    }
    return text;
}

icaltimetype CalendarDay(const CivilDate& day) {
    icaltimetype date = icaltime_null_date();
    date.year = static_cast<int>(day.year);
    date.month = day.month;
    date.day = day.day;
    return date;
}

// A display alarm `at` into the event's day: the day starts at local midnight, so a duration
// from the start is that time wherever the calendar is read.
icalcomponent* Alarm(const ClockTime& at, const std::string& text) {
    icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icalcomponent_add_property(alarm, icalproperty_new_description(text.c_str()));
    icalcomponent_add_property(
        alarm, icalproperty_new_trigger(icaltriggertype_from_int(at.hour * 3600 + at.minute * 60)));
    return alarm;
}

Component CriticalDayEvent(const Person& person, const CycleReading& reading, const CivilDate& day,
                           const std::array<CycleReading, 3>& readings, const icaltimetype& stamp,
                           const std::optional<ClockTime>& alarm) {
    Component event(icalcomponent_new(ICAL_VEVENT_COMPONENT));
    icalcomponent* e = event.get();
    icalcomponent_add_property(
        e, icalproperty_new_uid(CriticalDayUid(person, reading.cycle, day).c_str()));
    icalcomponent_add_property(e, icalproperty_new_dtstamp(stamp));
    // A DATE value made as such: the library's own choice takes 1/1/1 for a date-time.
    icalproperty* start = icalproperty_new(ICAL_DTSTART_PROPERTY);
    icalproperty_set_value(start, icalvalue_new_date(CalendarDay(day)));
    icalcomponent_add_property(e, start);
    const std::string summary =
        CalendarText(person.name) + ": " + CycleName(reading.cycle) + " critical day";
    icalcomponent_add_property(e, icalproperty_new_summary(summary.c_str()));
    icalcomponent_add_property(e, icalproperty_new_description(Description(readings).c_str()));
    // A day to know of, not a busy one.
    icalcomponent_add_property(e, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    if (alarm) {
        icalcomponent_add_component(e, Alarm(*alarm, summary));
    }
    return event;
}

}  // namespace

std::string CriticalDayUid(const Person& person, Cycle cycle, const CivilDate& day) {
    // FNV-1a over the name and the birth date as given: the same from run to run and machine
    // to machine, and no name in the calendar's identifiers.
    std::uint64_t hash =
        text::Fnv1a64(person.name + '\0' + DateText(person.day, person.month, person.year));
    char digits[17];
    constexpr const char* kHex = "0123456789abcdef";
    for (int k = 15; k >= 0; --k) {
        digits[k] = kHex[hash & 0xF];
        hash >>= 4;
    }
    digits[16] = '\0';
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", static_cast<int>(day.year), day.month,
                  day.day);
    return std::string(date) + "-" + CycleName(cycle) + "-" + digits + "@wavecycle";
}

void WriteIcs(const Report& report, ReportWriter& out, const std::string& version, std::time_t now,
              const std::optional<ClockTime>& alarm) {
    const std::string prodid = "-//Wavecycle//wavecycle-report " + version + "//EN";
    Component calendar(icalcomponent_vanew(
        ICAL_VCALENDAR_COMPONENT, icalproperty_new_prodid(prodid.c_str()),
        icalproperty_new_version("2.0"), icalproperty_new_calscale("GREGORIAN"),
        icalproperty_new_x("Wavecycle critical days"), static_cast<void*>(nullptr)));
    icalproperty* name = icalcomponent_get_first_property(calendar.get(), ICAL_X_PROPERTY);
    icalproperty_set_x_name(name, "X-WR-CALNAME");

    // The calendar's own lines, then its events one at a time, then its end: nothing is kept.
    const std::string whole = Serialized(calendar.get());
    const std::size_t split = whole.rfind("END:VCALENDAR");
    out.Put(std::string_view(whole).substr(0, split));

    const icaltimetype stamp =
        icaltime_from_timet_with_zone(now, 0, icaltimezone_get_utc_timezone());
    ForEachDay(report, [&](const DayReport& day) {
        for (std::size_t p = 0; p < report.persons.size(); ++p) {
            for (const CycleReading& reading : day.readings[p]) {
                if (reading.critical) {
                    const Component event = CriticalDayEvent(
                        report.persons[p].person, reading, day.date, day.readings[p], stamp, alarm);
                    out.Put(Serialized(event.get()));
                }
            }
        }
        return !out.Failed();
    });
    out.Put(std::string_view(whole).substr(split));
}
