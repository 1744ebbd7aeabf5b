/*
 * Checks how board and device records get their defaults, are read from and written to sections of
 * an INI document, and are matched against the hardware in the device tree. Most tests use a
 * fixture that parses the default file anew and empties the process-wide tree, then change single
 * entries or add nodes before calling a reader, a writer or the lookup. Readers are judged by the
 * record they leave, also after a failure, since they fill it as they go. Writers are judged by
 * the keys in the document and by the instance's modified mark. Layouts are compared byte by byte,
 * so a moved or resized field shows up.
 */
#include "helpers/ini_fixture.h"
#include "platform/device_tree.h"
#include "records/board_record.h"
#include "records/board_section.h"
#include "records/device_section.h"
#include "records/hardware_table.h"
#include "records/section_names.h"
#include "store/default_contents.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Copies the raw bytes, reserved ones included, so that one vector comparison covers both the
// length and the content of a record.
std::vector<unsigned char> bytesOf(const void* record, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(record);
    return std::vector<unsigned char>(p, p + size);
}

TEST(Records, FullBoardDefaultLayout) {
    tBoardConfig record;
    // The 0xAA fill makes a byte that boardFullDefault leaves unset differ from the expected
    // values.
    std::memset(&record, 0xAA, sizeof record);
    boardFullDefault(&record);
    std::vector<unsigned char> expected(427, 0);
    expected[0] = 1;
    expected[6] = 0xFF;
    expected[8] = 0xFF;
    expected[10] = 1;
    expected[15] = 1;
    expected[25] = 1;
    // The serial number's default, 0xFFFFFFFF. A four-byte field at the odd offset 27 means that
    // the record is packed, without alignment gaps.
    for (int i = 27; i <= 30; ++i) expected[i] = 0xFF;
    expected[33] = 2;
    expected[34] = 13;
    // Four characters without a terminator are enough, as the vector is already zero behind them.
    std::memcpy(&expected[291], "None", 4);
    EXPECT_EQ(bytesOf(&record, sizeof record), expected);

    // boardReset keeps hardwareVendor and restores the rest, whereas boardFullDefault cleared it
    // too. It is set back to 0 by hand so that the same expected bytes serve again.
    record.hardwareVendor = 5;
    boardReset(&record);
    // The conversion makes a copy: EXPECT_EQ takes its arguments by reference, and GCC binds no
    // such reference to a packed field.
    EXPECT_EQ(uint32_t(record.hardwareVendor), 5u);
    record.hardwareVendor = 0;
    EXPECT_EQ(bytesOf(&record, sizeof record), expected);
}

TEST(Records, DeviceDefaultLayout) {
    tDeviceConfig record;
    std::memset(&record, 0xAA, sizeof record);
    // The number passed in, 9, is expected in byte 1.
    deviceDefault(&record, 9);
    std::vector<unsigned char> expected(23, 0);
    expected[1] = 9;
    expected[15] = 1;
    expected[20] = 11;
    expected[21] = 13;
    EXPECT_EQ(bytesOf(&record, sizeof record), expected);
}

TEST(Records, EqualityComparesTextsAndReservedBytes) {
    tBoardConfig a, b;
    boardFullDefault(&a);
    boardFullDefault(&b);
    // The default name "None" ends at index 4, so index 10 lies behind the terminator and must not
    // count.
    b.boardName[10] = 'x';  // after the terminator
    EXPECT_TRUE(boardEqual(a, b));
    b.reserved2 = 0;
    EXPECT_FALSE(boardEqual(a, b));
    // Restores the defaults first, so that the version text is the one difference left.
    boardFullDefault(&b);
    std::strcpy(b.cachedFirmwareVersion, "1.0");
    EXPECT_FALSE(boardEqual(a, b));
}

class BoardSections : public ::testing::Test {
protected:
    void SetUp() override {
        doc = parse(std::string(defaultGpibIni().bytes, defaultGpibIni().length));
        // The tree is shared by the whole process; it is cleared before and after a test so that
        // nodes do not reach the next one.
        platDeviceTreeClear();
    }
    void TearDown() override { platDeviceTreeClear(); }

    // Points the wrapper at the current document on each call, so a test that passes instance()
    // needs no setup of its own.
    GpibIniInstance& instance() {
        wrapper.document = doc.get();
        return wrapper;
    }
    // Gives a section as one line, "[NAME]key=value;...", in stored order. A missing section gives
    // the bare "[NAME]", so a comparison fails instead of crashing.
    std::string section(const char* name) {
        IniSection* found = iniFindSection(doc.get(), name);
        std::string text = "[" + std::string(name) + "]";
        for (size_t i = 0; found && i < found->entryCount; ++i)
            text += std::string(found->entries[i].key) + "=" + found->entries[i].value + ";";
        return text;
    }

    IniDocumentPtr doc;
    GpibIniInstance wrapper{static_cast<IniDocument*>(nullptr)};
    // The wrapper only borrows the document, which doc owns. Taking the pointer away before the
    // members are destroyed keeps the wrapper from releasing it as well.
    ~BoardSections() override { wrapper.document = nullptr; }
};

TEST_F(BoardSections, ReadsTheDefaultBoard) {
    tBoardConfig record, expected;
    // A value other than the default 0, so that keeping the field can be told from resetting it.
    record.hardwareVendor = 3;
    ASSERT_EQ(ReadBoardSection(instance(), "BACKUPGPIB3", &record), 0);
    boardFullDefault(&expected);
    expected.boardIndex = 3;
    expected.hardwareVendor = 3;  // no hardware matched: kept from before
    EXPECT_TRUE(boardEqual(record, expected));
}

TEST_F(BoardSections, BoardNumberFromTheSectionName) {
    const struct {
        const char* name;
        // The result is one byte wide: 300 becomes 300 - 256 = 44. Without a known prefix or
        // without digits it is 0.
        int number;
    } cases[] = {{"BACKUPGPIB7", 7}, {"GPIB12", 12}, {"GPIB", 0}, {"XGPIB5", 0}, {"GPIB300", 44}};
    for (const auto& c : cases) {
        iniPutString(doc.get(), c.name, "AUTOPOLL", "Yes");
        tBoardConfig record;
        // The result is not checked: a section holding just AUTOPOLL lacks other keys, but the
        // number comes from the name and is expected all the same.
        ReadBoardSection(instance(), c.name, &record);
        EXPECT_EQ(record.boardIndex, c.number) << c.name;
    }
}

// Every name the library writes reads back as what it was written from,
// within each kind's limit; other names are no section of the records.
TEST(SectionNames, WrittenNamesReadBackWithinTheirLimits) {
    const struct {
        SectionKind kind;
        unsigned number;
        const char* name;
        // Limits apply to reading, not to writing: GPIB100 is written, yet a board number above 99
        // does not read back.
        bool readable;
    } cases[] = {
        {SectionKind::Board, 0, "GPIB0", true},          {SectionKind::Board, 99, "GPIB99", true},
        {SectionKind::Board, 100, "GPIB100", false},     {SectionKind::BackupBoard, 7, "BACKUPGPIB7", true},
        {SectionKind::Device, 32, "DEV32", true},        {SectionKind::Device, 255, "DEV255", false},
        {SectionKind::BackupBoard, 4294967295u, "BACKUPGPIB4294967295", false},
    };
    for (const auto& c : cases) {
        // The longest name here, BACKUPGPIB4294967295, has 10 letters and 10 digits, so the buffer
        // needs at least 21 bytes with the terminator.
        char name[kSectionNameSize];
        writeSectionName(c.kind, c.number, name);
        EXPECT_STREQ(name, c.name);
        SectionKind kind;
        long number = -1;
        EXPECT_EQ(readSectionName(name, kind, number), c.readable) << name;
        if (c.readable) {
            EXPECT_TRUE(kind == c.kind && number == static_cast<long>(c.number)) << name;
        }
    }
    SectionKind kind;
    long number;
    // The prefix must match exactly, case included, and be followed by digits up to the end. This
    // is stricter than the board number that ReadBoardSection takes from "GPIB" or "XGPIB5", which
    // is 0.
    for (const char* other : {"GPIB", "GPIB-1", "GPIB5x", "gpib5", "DEV 1", "XGPIB5", ""})
        EXPECT_FALSE(readSectionName(other, kind, number)) << other;
    // A document that ignores case finds its candidate by the digits alone.
    EXPECT_EQ(sectionNumberCandidate(SectionKind::Board, "gpib42"), 42);
    // -1 means no candidate: 100 is above the board limit of 99, and "GPI" is shorter than the
    // prefix.
    EXPECT_EQ(sectionNumberCandidate(SectionKind::Board, "GPIB100"), -1);
    EXPECT_EQ(sectionNumberCandidate(SectionKind::Board, "GPI"), -1);
}

TEST_F(BoardSections, MissingSectionOrKeyStopsTheRead) {
    tBoardConfig record, reset;
    // A failed read keeps this field, so it has to start at its default for the comparison with a
    // full default to hold.
    record.hardwareVendor = 0;
    EXPECT_EQ(ReadBoardSection(instance(), "GPIB9", &record), -1);
    boardFullDefault(&reset);
    EXPECT_TRUE(boardEqual(record, reset));

    iniPutString(doc.get(), "GPIB0", "TMO", "3sec");
    iniPutString(doc.get(), "GPIB0", "PAD", "4");
    // The reader's key order is not the writer's: TMO is read before SerialNumber, though it is
    // written after it. The fields reached before the gap keep the file's values, the serial
    // number its default.
    iniRemoveEntry(doc.get(), "GPIB0", "SerialNumber");
    EXPECT_EQ(ReadBoardSection(instance(), "GPIB0", &record), -1);
    EXPECT_EQ(record.tmo, 12);  // read before the missing key
    EXPECT_EQ(record.pad, 4);
    EXPECT_EQ(uint32_t(record.serialNumber), 0xFFFFFFFFu);
}

TEST_F(BoardSections, ReadCutsLongNamesAndTakesSadUnchecked) {
    iniPutString(doc.get(), "GPIB1", "BoardName", std::string(40, 'n').c_str());
    iniPutString(doc.get(), "GPIB1", "SAD", "5");
    tBoardConfig record;
    ASSERT_EQ(ReadBoardSection(instance(), "GPIB1", &record), 0);
    EXPECT_EQ(std::string(record.boardName), std::string(31, 'n'));
    EXPECT_EQ(record.sad, 5);
    // The reader took 5 as it stood, but the writer checks the range, so a record that was read
    // without error may still be refused on writing.
    EXPECT_EQ(WriteBoardSection(instance(), "GPIB1", &record), -1);
}

TEST_F(BoardSections, NetworkBoardsReadTheirAddress) {
    iniPutString(doc.get(), "GPIB2", "BoardType", "0xD0");
    iniPutString(doc.get(), "GPIB2", "IPAddress", "10.0.0.7");
    iniPutString(doc.get(), "GPIB2", "Cached-MacAddress", "00:11:22:33:44:55");
    tBoardConfig record;
    // Starts at 0 so that the 1 expected below must come from the read. The device tree is empty,
    // so a network board gets it without a matching node.
    record.hardwareVendor = 0;
    ASSERT_EQ(ReadBoardSection(instance(), "GPIB2", &record), 0);
    EXPECT_STREQ(record.url, "10.0.0.7");
    EXPECT_STREQ(record.cachedMacAddress, "00:11:22:33:44:55");
    // The IPAddress entry goes into url and leaves the cached address alone; that one has a key of
    // its own, Cached-IPAddress.
    EXPECT_STREQ(record.cachedIpAddress, "");
    EXPECT_EQ(uint32_t(record.hardwareVendor), 1u);
    // With both keys present URL wins over IPAddress. With neither, as further down, the read
    // fails.
    iniPutString(doc.get(), "GPIB2", "URL", "gpib.example:5025");
    ASSERT_EQ(ReadBoardSection(instance(), "GPIB2", &record), 0);
    EXPECT_STREQ(record.url, "gpib.example:5025");
    iniRemoveEntry(doc.get(), "GPIB2", "URL");
    iniRemoveEntry(doc.get(), "GPIB2", "IPAddress");
    EXPECT_EQ(ReadBoardSection(instance(), "GPIB2", &record), -1);
}

TEST_F(BoardSections, WritesKeysInOrderAndMarksModified) {
    GpibIniInstance fresh(iniCreate());  // owns its document
    // A borrowed pointer for looking at the text; fresh stays the owner.
    IniDocument* empty = fresh.document;
    tBoardConfig record;
    boardFullDefault(&record);
    record.boardType = 0xD9;
    record.pad = 3;
    std::strcpy(record.url, "visa://host");
    std::strcpy(record.cachedIpAddress, "10.1.2.3");
    ASSERT_EQ(WriteBoardSection(fresh, "GPIB5", &record), 0);
    EXPECT_EQ(fresh.modified, 1);
    EXPECT_EQ(writeText(empty),
              "[GPIB5]\r\nAUTOPOLL = \"Yes\"\r\nBoardType = \"0xD9\"\r\nCICPROT = \"No\"\r\nCompatibleType = \"0xFF\"\r\n"
              "EOSchar = \"0\"\r\nEOScmp = \"7-bit\"\r\nEOSrd = \"No\"\r\nEOSwrt = \"No\"\r\nEOT = \"Yes\"\r\n"
              "HSCableLength = \"Off\"\r\nPAD = \"3\"\r\nPPollTime = \"Default\"\r\nSAD = \"None\"\r\nSC = \"Yes\"\r\n"
              "SerialNumber = \"0xFFFFFFFF\"\r\nSRE = \"No\"\r\nTIMING = \"500nsec\"\r\nTMO = \"10sec\"\r\n"
              "URL = \"visa://host\"\r\nBoardName = \"None\"\r\nCached-IPAddress = \"10.1.2.3\"\r\n");
    // An empty text removes its key instead of writing an empty value, so an address from the
    // earlier write does not linger in the file.
    record.url[0] = 0;
    record.cachedIpAddress[0] = 0;
    ASSERT_EQ(WriteBoardSection(fresh, "GPIB5", &record), 0);
    ASSERT_EQ(WriteBoardSection(fresh, "GPIB5", &record), 0);  // nothing left to remove
    std::string text = writeText(empty);
    EXPECT_EQ(text.find("URL"), std::string::npos);
    EXPECT_EQ(text.find("Cached-IPAddress"), std::string::npos);
}

// The writer checks a value when its turn comes and stops there. Keys before it stay in the
// document, but modified remains 0.
TEST_F(BoardSections, OutOfRangeValuesStopTheWriteWithPartialKeys) {
    struct Case {
        const char* name;
        void (*spoil)(tBoardConfig&);
        // The key written just before the refused one. With pad 31, PAD is refused, so
        // HSCableLength is the last entry of the section.
        const char* lastPut;
    };
    const Case cases[] = {
        {"pad", [](tBoardConfig& r) { r.pad = 31; }, "HSCableLength"},
        {"cable", [](tBoardConfig& r) { r.hsCableLength = 16; }, "EOT"},
        {"ppoll", [](tBoardConfig& r) { r.pPollTime = 18; }, "PAD"},
        {"sad", [](tBoardConfig& r) { r.sad = 0x20; }, "PPollTime"},
        {"sadHigh", [](tBoardConfig& r) { r.sad = 0x7F; }, "PPollTime"},
        {"timing", [](tBoardConfig& r) { r.timing = 0; }, "SRE"},
        {"tmo", [](tBoardConfig& r) { r.tmo = 18; }, "TIMING"},
    };
    for (const Case& c : cases) {
        IniDocumentPtr empty(iniCreate());
        GpibIniInstance fresh(empty.get());
        tBoardConfig record;
        boardFullDefault(&record);
        c.spoil(record);
        EXPECT_EQ(WriteBoardSection(fresh, "GPIB0", &record), -1) << c.name;
        EXPECT_EQ(fresh.modified, 0) << c.name;
        IniSection* written = iniFindSection(empty.get(), "GPIB0");
        ASSERT_NE(written, nullptr);
        EXPECT_STREQ(written->entries[written->entryCount - 1].key, c.lastPut) << c.name;
        // The document belongs to empty; without this the instance would release it a second time.
        fresh.document = nullptr;
    }
}

// The writer puts out 50 characters, whereas the reader keeps at most 31, so such a name does not
// survive a round trip.
TEST_F(BoardSections, LongBoardNameIsWrittenWhole) {
    tBoardConfig record;
    boardFullDefault(&record);
    std::memset(record.boardName, 'b', sizeof record.boardName);  // no terminator at all
    ASSERT_EQ(WriteBoardSection(instance(), "GPIB0", &record), 0);
    const char* value = nullptr;
    iniGetString(doc.get(), "GPIB0", "BoardName", &value);
    EXPECT_EQ(std::string(value), std::string(50, 'b'));
}

struct NodeSpec {
    uint32_t bus;
    uint32_t product;
    uint32_t serial;
    uint32_t parentBus;
    uint32_t interfaceIndex;
};

void addNode(const NodeSpec& n) {
    PlatNodeAttribute codes[] = {{kPlatAttrClass, kClassGpib}, {kPlatAttrBusKind, n.bus}, {kPlatAttrParentBus, n.parentBus}};
    // In this second list kPlatAttrParentBus carries the serial number; in the first list the same
    // code carries the parent bus.
    PlatNodeAttribute values[] = {
        {kPlatAttrProductId, n.product}, {kPlatAttrParentBus, n.serial}, {kPlatAttrInterfaceIndex, n.interfaceIndex}};
    platDeviceTreeAddNode(codes, 3, values, 3);
}

TEST_F(BoardSections, HardwareLookupMatchesTypeAndSerial) {
    tBoardConfig record;
    boardFullDefault(&record);
    record.boardType = 0x61;
    record.compatibleType = 0x5B;
    record.serialNumber = 0x1234;

    LookUpBoardHardware(&record);  // empty tree
    EXPECT_EQ(uint32_t(record.hardwareVendor), 0u);

    addNode({kBusPci, 0x1400, 0x9999, 0, 0});   // same type, other serial
    // Has the wanted serial number but interface index 1, so neither lookup below may take it.
    addNode({kBusUsb, 0x8102, 0x1234, 0, 1});   // a further USB interface
    addNode({kBusPci, 0x1400, 0x1234, 0, 0});   // the board
    LookUpBoardHardware(&record);
    EXPECT_EQ(uint32_t(record.hardwareVendor), 1u);

    tBoardConfig usb;
    boardFullDefault(&usb);
    usb.boardType = 0xD6;
    usb.serialNumber = 0x1234;
    LookUpBoardHardware(&usb);
    EXPECT_EQ(uint32_t(usb.hardwareVendor), 0u);  // only the passed-over USB interface has it
    // The same serial on interface 0 now matches, and hardwareVendor changes from 0 to 5.
    addNode({kBusUsb, 0x8202, 0x1234, 0, 0});
    LookUpBoardHardware(&usb);
    EXPECT_EQ(uint32_t(usb.hardwareVendor), 5u);
}

TEST_F(BoardSections, NullNodeStopsFurtherMatches) {
    tBoardConfig record;
    boardFullDefault(&record);
    record.serialNumber = 0;  // matches the starting candidate of a node
    platDeviceTreeAddNullNode();
    addNode({kBusPci, 0x8101, 7, 0, 0});
    // 9 is not a default, so a field set to 0 can be told from one left alone.
    record.hardwareVendor = 9;
    LookUpBoardHardware(&record);
    EXPECT_EQ(uint32_t(record.hardwareVendor), 0u);  // the null node's unchanged candidate matched

    platDeviceTreeClear();
    tBoardConfig vessor;
    boardFullDefault(&vessor);
    vessor.boardType = 0x5B;
    vessor.serialNumber = 7;
    vessor.hardwareVendor = 9;
    // The null node has to come first: the node added after it has the serial 7 this board looks
    // for, and is still not matched.
    platDeviceTreeAddNullNode();
    addNode({kBusPci, 0x8101, 7, 0, 0});
    LookUpBoardHardware(&vessor);
    EXPECT_EQ(uint32_t(vessor.hardwareVendor), 9u);  // after the null node the status stays negative
}

// Two rows may share a product id if their buses differ. With both equal, a node would fit two
// rows and its type would depend on their order.
TEST(HardwareTable, RowsHaveDistinctProductIds) {
    for (int i = 0; i < kHardwareTypeCount; ++i)
        for (int j = i + 1; j < kHardwareTypeCount; ++j)
            EXPECT_FALSE(HardwareTypeTable[i].busKind == HardwareTypeTable[j].busKind &&
                         HardwareTypeTable[i].productId == HardwareTypeTable[j].productId)
                << i << " " << j;
}

TEST_F(BoardSections, DeviceSectionsOfTheDefaultFile) {
    tDeviceConfig record;
    ASSERT_EQ(ReadDeviceSection(instance(), 1, &record), 0);
    tDeviceConfig expected;
    deviceDefault(&expected, 1);
    std::strcpy(expected.deviceName, "DEV1");
    expected.pad = 1;
    // Compares the raw bytes, so what follows the terminator in deviceName must be zero as well.
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
    // The default file moves to the next board after sixteen devices: DEV1 is address 1 on board
    // 0, DEV17 address 1 on board 1.
    ASSERT_EQ(ReadDeviceSection(instance(), 17, &record), 0);
    EXPECT_EQ(record.connectBoard, 1);
    EXPECT_EQ(record.pad, 1);

    // The pattern tells the two failures apart: 33 is refused before the record is touched, while
    // 0 fails after the record got its defaults.
    std::memset(&record, 0x5A, sizeof record);
    tDeviceConfig untouched = record;
    EXPECT_EQ(ReadDeviceSection(instance(), 33, &record), -1);
    EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);
    EXPECT_EQ(ReadDeviceSection(instance(), 0, &record), -1);
    deviceDefault(&expected, 0);
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
}

TEST_F(BoardSections, DeviceWriterRangesAndForms) {
    tDeviceConfig record;
    deviceDefault(&record, 40);
    std::strcpy(record.deviceName, "SCOPE");
    // Written in decimal, so 0x61 appears as 97 in the text below.
    record.sad = 0x61;
    record.sPollTime = 0;
    ASSERT_EQ(WriteDeviceSection(instance(), 40, &record), 0);
    EXPECT_EQ(section("DEV40"),
              "[DEV40]Connect=GPIB0;DeviceName=SCOPE;EOSchar=0;EOScmp=7-bit;EOSrd=No;EOSwrt=No;EOT=Yes;PAD=0;"
              "READDR=No;SAD=97;SPollTime=None;TMO=10sec;");

    record.sad = 0x20;
    // The successful write above set the mark; it is cleared to show that a failed write does not
    // set it.
    wrapper.modified = 0;
    EXPECT_EQ(WriteDeviceSection(instance(), 41, &record), -1);
    EXPECT_EQ(wrapper.modified, 0);
    EXPECT_EQ(section("DEV41"),
              "[DEV41]Connect=GPIB0;DeviceName=SCOPE;EOSchar=0;EOScmp=7-bit;EOSrd=No;EOSwrt=No;EOT=Yes;PAD=0;"
              "READDR=No;");
    record.sad = 0;
    record.tmo = 18;
    EXPECT_EQ(WriteDeviceSection(instance(), 42, &record), -1);
    // Back to a valid value, so that the name without a terminator is the sole reason for the next
    // refusal. A board name in that state is written.
    record.tmo = 13;
    std::memset(record.deviceName, 'n', sizeof record.deviceName);
    EXPECT_EQ(WriteDeviceSection(instance(), 43, &record), -1);
}

TEST_F(BoardSections, DeviceNameLongerThanEightIsCut) {
    iniPutString(doc.get(), "DEV3", "DeviceName", "MULTIMETER");
    iniPutString(doc.get(), "DEV3", "Connect", "GPIB12");
    tDeviceConfig record;
    ASSERT_EQ(ReadDeviceSection(instance(), 3, &record), 0);
    // "MULTIMETER" has ten characters; the first eight are kept, with a terminator behind them.
    EXPECT_STREQ(record.deviceName, "MULTIMET");
    EXPECT_EQ(record.connectBoard, 12);
}

}  // namespace

// Has C linkage, so the name links to a function compiled as C. It returns the board and device
// record sizes added up, 427 + 23 = 450, the same sizes the layout tests above expect from C++.
extern "C" int qor488configHeaderIsC(void);

TEST(PublicHeader, CompilesAsCWithTheSameLayout) { EXPECT_EQ(qor488configHeaderIsC(), 427 + 23); }
