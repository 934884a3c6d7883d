#pragma once
// The scope's main dialog: the device list, the mode, module and axis
// buttons, the two charts, the averages, the track bar and the log box, and
// behind them the acquisition: the dump modes a frame is put into, the
// receiver windows, the dumps that become chart points, reference captures,
// averages and the collections that the LED check and the reports read.
//
// Contract: runs on the dialog thread only. The device library is bound in
// OnInitDialog through the library loader (replaceable for tests) and kept
// until OnDestroy. Library notifications arrive through OnLibraryMessage and
// are ignored until the library is bound; dumps are ignored until the first
// mode request. A dump is read only within the bytes its layout promises
// (header, X cells, Y cells of the selected device) or, through the sized
// OnReadDump, within the bytes given: a level past the end reads as 0.
// Library results are not checked except where noted.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/DeviceChangeGate.h"
#include "devicelib/DeviceLibrary.h"
#include "devicelib/DialogLibraryLoad.h"
#include "devicelib/DeviceRecords.h"
#include "platform/Dialog.h"
#include "scope/AutoSave.h"
#include "scope/ScopeState.h"
#include "scope/chart/RealTimeChart.h"

class CLumivaneDlg : public platform::Dialog, public scope::ScopeState {
public:
    // Returns a bound library, or null when it cannot be loaded.
    using LibraryLoader = vexitra::LibraryLoader;

    CLumivaneDlg();
    ~CLumivaneDlg() override;

    void setLibraryLoader(LibraryLoader loader) { m_LibraryLoader = std::move(loader); }
    // The directory of the program file, ending in a separator; the
    // settings file is looked for there. Set by main before the dialog runs.
    void setProgramDirectory(std::string directory) { m_ProgramDirectory = std::move(directory); }

    // The entry points the scope binds, in its lookup order.
    static const std::vector<std::string>& boundEntryPointNames();

    // --- window messages and control notifications ---
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnNotify(int id, int code, int item) override;
    void OnTimer(int id) override;
    void OnHScroll(int id, int code, int position) override;
    void OnSize(int cx, int cy) override;
    void OnLibraryMessage(unsigned message, std::uintptr_t wparam) override;
    bool OnSysCommand(int command) override;
    bool PaintsIconWhenMinimized() const override { return true; }
    void OnDestroy() override;

    // --- main dialog ---
    int LoadDeviceLibrary();
    void OnUsbConnect(std::uintptr_t count);
    void RebuildDeviceList(int count);
    void SelectDevice();
    void Layout(int cx, int cy);
    void OnDumpAxis(int axis);
    void OnXModuleButton(int module);  // 0 = Total
    void OnYModuleButton(int module);

    // --- acquisition ---
    void SetScopeMode(int mode);
    void BuildModuleTables();
    void SelectXModule();
    void SelectYModule();
    // Message 0x504: the dump as the library hands it over, as long as the
    // cell counts of the selected device say. Returns 0.
    int OnReadDump(std::uintptr_t dump);
    // The same over a dump of known size.
    int OnReadDump(const std::uint8_t* dump, std::size_t size);
    void ConfigureChart(CRealTimeChart& chart, int start, int count);
    void ToggleFilter();
    void ToggleCapture1();
    void ToggleCapture2();
    void CycleBarState();
    void SetYMax(int code, int position);
    void ShowAverages();

    // Bytes a dump holds for the selected device's layout.
    std::size_t DumpSize() const;

    vexitra::DeviceLibrary* deviceLibrary() { return m_Library.get(); }

    CRealTimeChart m_ChartX;  // control 1001
    CRealTimeChart m_ChartY;  // control 1000
    vexitra::DeviceInfoST m_DeviceInfoST{};

private:
    // One axis of a dump: chart points, average and collection.
    struct AxisPass {
        CRealTimeChart* chart;
        int start, end, count;
        std::size_t levelOffset;    // dump byte of cell 0 of this axis
        std::size_t captureOffset;  // capture index of cell 0 of this axis
        std::vector<int>* collect;
        bool traceLevels;
        std::string* averageText;
    };
    void ChartAxis(const AxisPass& axis, const std::uint8_t* dump, std::size_t size);
    void FillCapture(scope::ScopeCapture& capture, const std::uint8_t* dump, std::size_t size);
    double Factor() const { return m_FilterNum / m_FilterDen; }
    int SelectedHandle(int* handle) const;  // selection mark, -1 when none
    void CheckModeButton(int mode);
    void CheckAxisRadio(int id);
    void ShowModuleButtons(const int (&buttons)[scope::kMaxModules + 1], std::size_t count);
    void ShowOnlyTotalButtons();
    void ShowYRangeLabel(int position);
    void OnLedCheck();
    void OnFileReport();
    void OnAutoFileSave();
    void OnAutoSaveTimer();
    void SendDump(int handle, int code);
    void HandleCommand(int id, int code);

    std::unique_ptr<vexitra::DeviceLibrary> m_Library;
    LibraryLoader m_LibraryLoader;
    scope::DailySaveTrigger m_DailyTrigger;
    // An automatic save is being written; a failure's message box lets
    // dumps in, which must not start the same save again.
    bool m_bWritingAutoSave = false;
    // The pauses of the control handlers (device selection, mode requests,
    // the report) let notices sent from the library's threads in; a device
    // change then would empty the list under the handler, so it waits until
    // the handler has finished.
    vexitra::DeviceChangeGate m_DeviceChanges;
};
