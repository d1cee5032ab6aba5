// RecordingFileWriter: the files of one recording from start to archive. At start it makes the
// temporary folder with the INI entry and the frames file, into which the frame spool streams
// every frame while the recording runs; at stop it finishes the frames, rewrites the INI entry,
// adds the sound and packs the folder into the .vx archive on a worker thread while the
// interface keeps answering. Failures are shown with the path and the system's reason.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/byte_buffer.h"
#include "platform/failure.h"
#include "platform/message_box.h"
#include "record/frame_sink.h"
#include "record/frame_spool.h"

namespace glimwell {

class SoundRecorder;

// What the writer reads from and shows in the main window; the main window implements it.
class RecordingFileHost {
public:
    virtual ~RecordingFileHost() = default;

    virtual HWND OwnerWindow() const = 0;
    virtual std::wstring CacheFolderText() const = 0;
    virtual std::wstring SaveFolderText() const = 0;
    virtual std::wstring FileNameText() const = 0;
    virtual int FrameRate() const = 0;
    virtual std::wstring OverlayXText() const = 0;
    virtual std::wstring OverlayYText() const = 0;
    virtual std::wstring OverlayText() const = 0;

    virtual void SetFileNameText(const std::wstring& name) = 0;
    // The BMP file bytes of the screen as the recording ended, for the preview canvas.
    virtual void ShowPreview(Bytes snapshot) = 0;
    // A task-modal message box of the program.
    virtual MessageResult ShowMessage(std::wstring_view text, std::wstring_view title, UINT style) = 0;
    // Called on the spool's writer thread after a write failed: wake the GUI thread (post, never
    // run anything here), which then calls AskAboutWriteFailure.
    virtual void NotifyWriteFailure() {}
};

class RecordingFileWriter : public FrameSink {
public:
    explicit RecordingFileWriter(RecordingFileHost& host);
    ~RecordingFileWriter();
    RecordingFileWriter(const RecordingFileWriter&) = delete;
    RecordingFileWriter& operator=(const RecordingFileWriter&) = delete;

    // At "开始录制(&P)": the cache folder, the temporary folder, the INI entry and an empty frames
    // file. A frames file left there by an earlier recording is moved aside first, never cut.
    // A failure is shown with Retry and Cancel; false when the user cancels (do not record).
    bool Begin();
    // One tick's frame; the delimiter is added. Ignored when no recording has begun.
    void AppendFrame(Bytes frame) override;
    // After NotifyWriteFailure, on the GUI thread: shows the folder and the reason with Retry and
    // Cancel. True when everything buffered is on disk again (the recording may go on); false when
    // the user cancels (the recording should stop: Finish then packs what is on disk).
    bool AskAboutWriteFailure();
    // The next Finish removes the recording instead of packing it (exit without saving).
    void DiscardAtFinish() { discard_ = true; }
    // The next Finish shows no message (the Windows session is ending).
    void QuietAtFinish() { quiet_ = true; }
    // At stop: writes the rest of the frames, the INI entry and the sound, packs the archive with
    // the progress window shown, reports its size and proposes the next name.
    void Finish(SoundRecorder* sound, const std::function<void()>& teardownCapturer);

    // Tests put a stand-in between the spool and the frames file that Begin makes.
    using TargetWrapper = std::function<std::unique_ptr<SpoolTarget>(std::unique_ptr<SpoolTarget>)>;
    void SetTargetWrapper(TargetWrapper wrapper) { wrapTarget_ = std::move(wrapper); }

    bool Begun() const { return spool_ != nullptr; }
    // True while Finish runs (messages are dispatched meanwhile).
    bool Busy() const { return busy_; }
    const FrameSpool* Spool() const { return spool_.get(); }

private:
    std::error_code FinishFrames(const std::wstring& framesPath);

    RecordingFileHost& host_;
    std::unique_ptr<FrameSpool> spool_;
    TargetWrapper wrapTarget_;
    std::wstring cacheFolder_, fileName_, tempFolder_;
    bool cancelled_ = false;
    bool discard_ = false;
    bool quiet_ = false;
    bool busy_ = false;
};

// Start-up: offers every unfinished recording in the host's cache folder (Yes/No, naming the
// folder). Yes cuts its frames after the last complete frame and packs it into the save folder
// under the next proposed name; No leaves the folder untouched.
void OfferRecovery(RecordingFileHost& host);

// The completion message: "生成完毕,大小:" and the size in kilobytes, then "Kb".
std::wstring CompletionText(std::uint64_t archiveBytes);

}  // namespace glimwell
