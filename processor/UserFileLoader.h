#pragma once

#include "processor/FileNotice.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class GrivoProcessor;
namespace grivo { struct DecodedAudio; }

// Brings the player's files into the chain, on the message thread: a capture
// from its document text, a response from its file bytes, whether they come
// from the file chooser, a restored state's embedded copies or the paths a
// state records. A file that a restore could not load for a reason that says
// nothing about the file is kept, to be saved unchanged and tried again; the
// notices say why a file does not play.
class UserFileLoader
{
public:
    explicit UserFileLoader (GrivoProcessor& owner) : processor (owner) {}

    // The packed copies a restored state embeds, as the state held them.
    struct EmbeddedFiles
    {
        juce::String capturePacked, responsePacked;
    };

    using FileTrouble = grivo::FileTrouble;
    using FileNotice = grivo::FileNotice;

    // The player's loads: the message of the window's alert for a capture
    // (empty on success), whether a response plays.
    juce::String loadNamFromText (const juce::String& text, const juce::File& file, bool chooseCabinet);
    bool loadImpulseResponse (const juce::File& file);
    bool loadImpulseResponseData (const juce::MemoryBlock& bytes, const juce::File& file, bool chooseCabinet);

    // Brings back the files of the state just put in the tree, from the
    // embedded copies or the recorded paths. Each copy is taken out of
    // `embedded` as its restore begins, so that what is left there when
    // memory runs out is what did not come to its load.
    void restoreFiles (EmbeddedFiles& embedded);
    // Keeps the copies that memory stopped before their loads, as any file
    // that a lack of memory stopped.
    void keepUnloadedCopies (const EmbeddedFiles& embedded);
    // Tries again the kept files whose paths the tree still names: a
    // response only when the decoder retry gate lets its decode start (the
    // program's file changed, or the cadence passed), so that a preparation
    // while the cause lasts costs next to nothing.
    void retryKeptFiles();
    // The packed copy kept for `path`, which every save writes unchanged
    // while the tree names that path; empty when none is kept for it.
    juce::String keptCaptureCopy (const juce::String& path) const;
    juce::String keptResponseCopy (const juce::String& path) const;

    // Decodes the loaded response again, cut for the session rate, for the
    // convolution; false (the convolution keeps what it had) when it does not.
    bool handUserResponseToConvolution (const juce::MemoryBlock& bytes);
    // The longest user response, in samples at the session rate, that the
    // convolution plays in real time with room to spare.
    static int maxUserResponseSamples (double sessionRate);

    // The last restore's or preparation's word on the capture and on the
    // response, until a file of that kind loads; read by the window.
    FileNotice captureNotice() const;
    FileNotice responseNotice() const;
    // The notices, written through setNotice (the loads, and tests of the window).
    void setNotice (FileNotice& notice, FileNotice value);
    FileNotice capturesNotice, responsesNotice;

private:
    GrivoProcessor& processor;

    // A file of a restored state that did not load for a reason that says
    // nothing about the file (no memory in the host, no decoder to run): its
    // packed copy as the state held it, the path it was recorded under and,
    // once unpacked, its bytes, so that waiting costs no unpacking. Every
    // save writes the packed copy unchanged while the tree names that path,
    // whatever plays meanwhile (the file at that path may); a preparation or
    // a state naming that path tries it again. The copy itself loading, a
    // file the player loads, or a state or preset naming another path ends
    // it. Without a packed copy, the path alone is marked: a file read from
    // there that is tried again.
    struct Kept
    {
        juce::String packed, path;
        juce::MemoryBlock bytes;
        bool holdsCopy() const noexcept { return packed.isNotEmpty(); }
    };
    Kept keptNam, keptIr;
    juce::CriticalSection noticeLock; // the window reads the notices on its own thread

    // Host-state restore of the loaded files, from embedded copies or paths;
    // each empties the copy it takes.
    void restoreNeuralModel (juce::String& embeddedPacked);
    void restoreImpulseResponse (juce::String& embeddedPacked);

    // What a load of either kind gives: the message of the editor's alert
    // for a capture (empty on success), and the trouble for the notice.
    struct FileLoad
    {
        FileTrouble trouble = FileTrouble::none;
        juce::String message, detail;
        grivo::decoder::RefusalKind kind = grivo::decoder::RefusalKind::none;
        bool loaded() const noexcept { return trouble == FileTrouble::none; }
    };
    FileLoad loadCapture (const juce::String& text, const juce::File& file, bool chooseCabinet);
    // `forSession`: a restore's or a preparation's load, whose decode the
    // process-wide retry gate may hold back (the player's loads always run).
    FileLoad loadResponse (const juce::MemoryBlock& bytes, const juce::File& file, bool chooseCabinet, bool forSession);
    // Gives a decoded response, cut for the session rate, to the convolution.
    void handOverUserResponse (grivo::DecodedAudio&& response, double sessionRate);

    // Loads a kept or embedded copy under its recorded path; true when it
    // plays. Otherwise the copy is kept (in `slot`) or dropped as the
    // trouble says, and the notice of its kind says why.
    using CopyLoad = std::function<FileLoad (const juce::MemoryBlock&, const juce::String&, const juce::File&)>;
    bool loadKept (Kept copy, const CopyLoad& load, Kept& slot, FileNotice& notice, const juce::String& playingFile);
    bool loadKeptCapture (Kept copy);
    bool loadKeptResponse (Kept copy);
    // Loads a file from its path for a restore; `tellWhy`: the notice says
    // why it did not load (else an embedded copy's notice stands).
    void loadCaptureFromPath (const juce::String& path, const juce::File& file, bool tellWhy);
    void loadResponseFromPath (const juce::String& path, const juce::File& file, bool tellWhy);
    // After the file at `path` loaded for a restore: a copy kept for that
    // path stays the session's, the file playing meanwhile; else the kept
    // file of its kind, and its notice, end.
    void playedFromPath (Kept& kept, const juce::String& path, const char* pathProperty, FileNotice& notice);
    void endKept (Kept& kept, FileNotice& notice);
    // The copy a restore tries: the state's own, else the kept one for its path.
    Kept takeCopy (juce::String& embeddedPacked, const juce::String& path, Kept& kept, FileNotice& notice);
    // Keeps a state's packed copy that memory stopped before its load.
    void keepUnloadedCopy (const juce::String& packed, const char* pathProperty, Kept& kept, FileNotice& notice);

    JUCE_DECLARE_NON_COPYABLE (UserFileLoader)
};
