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
#include <vector>

#include "platform/byte_buffer.h"
#include "platform/failure.h"
#include "format/sound_tracks.h"
#include "platform/file_moves.h"
#include "ui/message_box.h"
#include "record/folder_lock_win.h"
#include "record/frame_sink.h"
#include "record/frame_spool.h"

namespace glimwell {

class ProgressWindow;

// What the writer reads from and shows in the main window; the main window implements it.
class RecordingFileWindow {
public:
    virtual ~RecordingFileWindow() = default;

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
    explicit RecordingFileWriter(RecordingFileWindow& window);
    ~RecordingFileWriter();
    RecordingFileWriter(const RecordingFileWriter&) = delete;
    RecordingFileWriter& operator=(const RecordingFileWriter&) = delete;

    // At "开始录制(&P)": the cache folder, the temporary folder, the INI entry and an empty frames
    // file. A folder left under the same name by an earlier recording is moved aside first, never
    // cut; a folder of the user's there is left alone and a numbered one taken beside it.
    // A failure is shown with Retry and Cancel; false when the user cancels (do not record), when
    // the file name holds a character a file name cannot have, and while a recording is still being
    // written or recovered.
    bool Begin();
    // One tick's frame; the delimiter is added. Ignored when no recording has begun.
    void AppendFrame(Bytes frame) override;
    // After NotifyWriteFailure, on the GUI thread: shows the folder and the reason with Retry and
    // Cancel. True when everything buffered is on disk again (the recording may go on); false when
    // the user cancels (the recording should stop: Finish then packs what is on disk), and when
    // the recording ended while the question was open.
    bool AskAboutWriteFailure();
    // True while AskAboutWriteFailure waits for the user's answer.
    bool Asking() const { return asking_; }
    // The next Finish removes the recording instead of packing it (exit without saving).
    void DiscardAtFinish() { discard_ = true; }
    // The next Finish shows no message (the Windows session is ending).
    void QuietAtFinish() { quiet_ = true; }
    // At stop: writes the rest of the frames, the INI entry and the sound, packs the archive with
    // the progress window shown, reports its size and proposes the next name. An archive that was
    // not there at Begin is never replaced: the recording then takes the next numbered name.
    void Finish(const std::function<void()>& teardownCapturer);

    // The recording's folder while it runs (empty before Begin).
    const std::wstring& TempFolder() const { return tempFolder_; }
    // The sound tracks that record: the INI entry names them from now on.
    void SetSoundTracks(std::vector<SoundTrack> tracks);
    // A sound source that could not be opened; told once, the recording goes on without it.
    void TellSoundFailure(const std::wstring& text);
    // A track's file could not be written to its end: the archive keeps what reached it.
    void TellSoundWriteFailure(const Failure& failure);

    // Start-up: offers every unfinished recording in the cache folder (Yes/No, naming the folder),
    // except one that another running copy is recording into. Yes cuts its frames after the last
    // complete frame and packs it into the save folder under the next proposed name; No leaves the
    // folder untouched. Folders whose archive was complete are cleared quietly. No recording
    // starts meanwhile.
    void OfferRecovery();

    // Renames go through `moves` (tests make them fail); it must outlive the writer.
    void SetFileMoves(const FileMoves& moves) { moves_ = &moves; }

    // Tests put a stand-in between the spool and the frames file that Begin makes.
    using TargetWrapper = std::function<std::unique_ptr<SpoolTarget>(std::unique_ptr<SpoolTarget>)>;
    void SetTargetWrapper(TargetWrapper wrapper) { wrapTarget_ = std::move(wrapper); }

    bool Begun() const { return spool_ != nullptr; }
    // True while Finish or OfferRecovery runs (messages are dispatched meanwhile).
    bool Busy() const { return busy_; }
    const FrameSpool* Spool() const { return spool_.get(); }
    // Frames the spool kept only the place of while it could not write (see FrameSpool).
    std::uint64_t TakeFramesEmptied() { return spool_ ? spool_->TakeFramesEmptied() : 0; }

private:
    std::error_code FinishFrames(const std::wstring& framesPath);
    std::error_code WriteConfig(const std::wstring& folder);
    // Packs our entries of `folder` into a new file beside the archive and renames it into place
    // (see PackResult); the progress bar moves meanwhile.
    struct PackResult;
    PackResult PackAndPlace(ProgressWindow& progress, const std::wstring& folder, const std::wstring& saveFolder,
                            const std::wstring& name, bool replaceExisting);
    // What the user is told after PackAndPlace; `keptIn` names the folder kept after a failure.
    void ReportPack(const PackResult& result, const std::wstring& keptIn, bool recovery);
    void Release(const std::wstring& folder, bool alreadyAside = false);

    RecordingFileWindow& window_;
    const FileMoves* moves_ = &SystemFileMoves();
    std::unique_ptr<FrameSpool> spool_;
    TargetWrapper wrapTarget_;
    // Holds the temporary folder for this copy from Begin until its archive is packed.
    FolderLock folderLock_;
    std::wstring cacheFolder_, saveFolder_, fileName_, tempFolder_;
    std::vector<SoundTrack> soundTracks_;
    bool archiveExistedAtBegin_ = false;
    bool cancelled_ = false;
    bool discard_ = false;
    bool quiet_ = false;
    bool busy_ = false;
    bool asking_ = false;
};

// The completion message: "生成完毕,大小:" and the size in kilobytes, then "Kb".
std::wstring CompletionText(std::uint64_t archiveBytes);

}  // namespace glimwell
