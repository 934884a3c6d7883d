// Text typed into a dialog and the text fields of device records (a host
// record of any content, its 20-byte address with no NUL): the decimal and
// address conversions and the fixed-field helpers, fed with any bytes. Beyond "no undefined behaviour", each conversion keeps the
// properties the dialogs rely on.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devicelib/DeviceRecords.h"
#include "devicelib/TextConversions.h"

using namespace vexitra;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Any typed text: never fails, and the narrowing helpers keep the low bits.
    const std::int32_t value = parseDecimal(text);
    require(parseLowByte(text) == static_cast<std::uint8_t>(value));
    require(parseLow16(text) == static_cast<std::uint16_t>(value));

    // An address typed or read: printing it back and parsing again is stable.
    const std::uint32_t address = addressFromText(text);
    const std::string printed = addressToText(address);
    require(printed.size() <= 15);
    require(addressFromText(printed) == address);

    // The record's address field: 20 bytes that need not hold a NUL.
    HostConfig config;
    std::memset(&config, 0, sizeof config);
    std::memcpy(config.TuioAddress, data, size < sizeof config.TuioAddress ? size : sizeof config.TuioAddress);
    const std::string field = fieldText(config.TuioAddress, sizeof config.TuioAddress);
    require(field.size() <= sizeof config.TuioAddress);
    (void)addressFromText(field);

    // A whole host record as the library may fill it: both text fields read
    // within their bounds, the address field parsed as the dialogs do.
    HostConfig record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
    require(fieldText(record.TuioAddress, sizeof record.TuioAddress).size() <= sizeof record.TuioAddress);
    require(fieldText(record.UsbPort, sizeof record.UsbPort).size() <= sizeof record.UsbPort);
    (void)addressToText(addressFromText(fieldText(record.TuioAddress, sizeof record.TuioAddress)));

    // Writing any text into the field truncates and terminates it.
    setFieldText(config.TuioAddress, sizeof config.TuioAddress, text);
    require(config.TuioAddress[sizeof config.TuioAddress - 1] == '\0');
    const std::string back = fieldText(config.TuioAddress, sizeof config.TuioAddress);
    require(back.size() < sizeof config.TuioAddress);
    require(text.compare(0, back.size(), back) == 0);
    return 0;
}
