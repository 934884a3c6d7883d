// Text typed into a dialog and the text fields of device records (a host
// record of any content, its 20-byte address with no NUL): the decimal and
// address conversions and the fixed-field helpers, fed with any bytes. Beyond "no undefined behaviour", each conversion keeps the
// properties the dialogs rely on.
#include <cstdint>
#include <cstring>
#include <string>

#include "devicelib/DeviceRecords.h"
#include "devicelib/TextConversions.h"
#include "fuzz/support/FuzzCheck.h"

using namespace vexitra;
using fuzzcheck::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Any typed text: never fails, and the narrowing helpers keep the low bits.
    const std::int32_t value = parseDecimal(text);
    require(parseLowByte(text) == static_cast<std::uint8_t>(value), "low byte of the parsed value");
    require(parseLow16(text) == static_cast<std::uint16_t>(value), "low 16 bits of the parsed value");

    // An address typed or read: printing it back and parsing again is stable.
    const std::uint32_t address = addressFromText(text);
    const std::string printed = addressToText(address);
    require(printed.size() <= 15, "dotted quad of at most 15 characters");
    require(addressFromText(printed) == address, "printed address parses back");

    // The record's address field: 20 bytes that need not hold a NUL.
    HostConfig config;
    std::memset(&config, 0, sizeof config);
    std::memcpy(config.TuioAddress, data, size < sizeof config.TuioAddress ? size : sizeof config.TuioAddress);
    const std::string field = fieldText(config.TuioAddress, sizeof config.TuioAddress);
    require(field.size() <= sizeof config.TuioAddress, "address field read within its 20 bytes");
    (void)addressFromText(field);

    // A whole host record as the library may fill it: both text fields read
    // within their bounds, the address field parsed as the dialogs do.
    HostConfig record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
    require(fieldText(record.TuioAddress, sizeof record.TuioAddress).size() <= sizeof record.TuioAddress,
            "address field read within its bounds");
    require(fieldText(record.UsbPort, sizeof record.UsbPort).size() <= sizeof record.UsbPort,
            "port field read within its bounds");
    (void)addressToText(addressFromText(fieldText(record.TuioAddress, sizeof record.TuioAddress)));

    // Writing any text into the field truncates and terminates it.
    setFieldText(config.TuioAddress, sizeof config.TuioAddress, text);
    require(config.TuioAddress[sizeof config.TuioAddress - 1] == '\0', "written field ends in a NUL");
    const std::string back = fieldText(config.TuioAddress, sizeof config.TuioAddress);
    require(back.size() < sizeof config.TuioAddress, "written field shorter than its size");
    require(text.compare(0, back.size(), back) == 0, "written field holds a prefix of the text");
    return 0;
}
