// The command-line host's --save-state on a disk that refuses the write,
// through the real tool: it says it cannot write, exits with an error and
// leaves the state file that was there whole (it printed that it had saved
// and left an empty file).
#include "tests/host/HostFixture.h"
#include "tests/host/StateFiles.h"

#include <gtest/gtest.h>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace save_state_test
{
namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runShell (const juce::String& script, const juce::StringArray& arguments)
{
    juce::StringArray command { "/bin/sh", "-c", script, "sh" };
    command.addArray (arguments);
    juce::ChildProcess child;
    Run run;
    if (! child.start (command))
        return run;
    run.output = child.readAllProcessOutput();
    if (child.waitForProcessToFinish (120000))
        run.exitCode = (int) child.getExitCode();
    return run;
}

// The tool saves a state of the built plug-in over `old` in the folder; the
// script prints the tool's output, its exit code and whether the old file is
// still byte for byte the one before.
const char* const saveOverTheOldState = R"(
    tool=$1 bundle=$2 folder=$3 old=$4
    cp "$old" "$folder/session.state" || exit 90
    "$tool" state --plugin "$bundle" --set gate=-40 --save-state "$folder/session.state" 2>&1
    echo "exit code $?"
    cmp -s "$old" "$folder/session.state" && echo "old file whole"
    ls -A "$folder"
)";

juce::File oldState()
{
    const auto file = grivo::hosttest::freshFolder ("old-state").getChildFile ("before.state");
    file.replaceWithText (juce::String::repeatedString ("a state saved earlier\n", 200));
    return file;
}

void expectTheOldStateKept (const Run& run, const juce::String& fullDisk)
{
    SCOPED_TRACE (fullDisk + ":\n" + run.output);
    EXPECT_TRUE (run.output.contains ("old file whole"));
    EXPECT_FALSE (run.output.contains ("exit code 0"));
    EXPECT_TRUE (run.output.contains ("grivo-host: Cannot write"));
    EXPECT_TRUE (run.output.contains ("the old file is kept"));
    EXPECT_FALSE (run.output.contains ("State:")) << "it said it saved";
    // Nothing but the state file (and the filling on the small disk) is left.
    EXPECT_FALSE (run.output.contains (".session.state")) << "a temporary file is left";
}
} // namespace

TEST (HostToolSaveState, AFileSizeLimitKeepsTheOldStateAndFails)
{
    // A limit of 8 KB on the files the tool writes (the shell's unit is 512
    // bytes; the refused write must not end the process): a saved state is
    // about twice that, the old one of 4 KB fits. Needs no rights, unlike a
    // disk.
    const auto folder = grivo::hosttest::freshFolder ("limited");
    const auto run = runShell (juce::String ("trap '' XFSZ; ulimit -f 16; ") + saveOverTheOldState,
                               { GRIVO_HOST_BINARY, grivo::hosttest::builtBundle().getFullPathName(),
                                 folder.getFullPathName(), oldState().getFullPathName() });
    expectTheOldStateKept (run, "a file-size limit");

    // Without the limit the same command saves.
    const auto saved = runShell (saveOverTheOldState, { GRIVO_HOST_BINARY, grivo::hosttest::builtBundle().getFullPathName(),
                                                        folder.getFullPathName(), oldState().getFullPathName() });
    EXPECT_TRUE (saved.output.contains ("exit code 0")) << saved.output;
    EXPECT_TRUE (saved.output.contains ("State:      saved to")) << saved.output;
    EXPECT_FALSE (saved.output.contains ("old file whole")) << saved.output;
}

TEST (HostToolSaveState, AFullDiskKeepsTheOldStateAndFails)
{
    // A small memory disk of its own, filled up, in a mount namespace of the
    // script's own (it goes when the script ends): as root, or as a user
    // where the system lets users make namespaces.
    const auto folder = grivo::hosttest::freshFolder ("small-disk");
    const juce::String mountAndFill = R"(
        mount -t tmpfs -o size=64k grivo-test "$3" || exit 91
        cp "$4" "$3/session.state" || exit 90
        head -c 1048576 /dev/zero > "$3/filling" 2>/dev/null
    )";
    const juce::String inNamespace = juce::String (saveOverTheOldState).replace ("cp \"$old\" \"$folder/session.state\" || exit 90", "");
    const auto script = "unshare --mount --propagation private /bin/sh -c '" + mountAndFill + inNamespace + "' sh \"$@\" 2>&1"
                        " || unshare --user --map-root-user --mount --propagation private /bin/sh -c '" + mountAndFill
                        + inNamespace + "' sh \"$@\" 2>&1";
    const auto run = runShell (script, { GRIVO_HOST_BINARY, grivo::hosttest::builtBundle().getFullPathName(),
                                         folder.getFullPathName(), oldState().getFullPathName() });
    if (! run.output.contains ("exit code"))
        GTEST_SKIP() << "no small disk can be mounted here:\n" << run.output;
    expectTheOldStateKept (run, "a full memory disk");
}
} // namespace save_state_test
