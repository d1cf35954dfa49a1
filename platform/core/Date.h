#pragma once
// Date: a point in time, seconds since the reference date 2001-01-01 00:00:00
// UTC as a double (the property-list epoch). CalendarDate (CalendarDate.h)
// adds a time zone and calendar fields.

#include "platform/core/Object.h"

namespace platform {

class Date : public Object {
public:
    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double ReferenceSince1970 = 978307200.0;

    explicit Date(double sinceReferenceDate)
        : m_sinceReference(sinceReferenceDate)
    {
    }
    static Ref<Date> now();
    static Ref<Date> withTimeIntervalSinceReferenceDate(double s) { return make<Date>(s); }
    static Ref<Date> withTimeIntervalSince1970(double s) { return make<Date>(s - ReferenceSince1970); }
    // Year 1 of the common era, before any real file date.
    static Ref<Date> distantPast();
    static Ref<Date> distantFuture();

    double timeIntervalSinceReferenceDate() const { return m_sinceReference; }
    double timeIntervalSince1970() const { return m_sinceReference + ReferenceSince1970; }
    int compare(const Date& other) const;
    Ref<Date> laterDate(const Ref<Date>& other) const;

    bool isEqual(const Object* other) const override;
    size_t hash() const override;
    // "2008-03-15 14:25:03 +0000"
    Ref<String> description() const override;
    void appendDescription(std::u16string& out, int indent) const override;

protected:
    double m_sinceReference;
};

} // namespace platform
