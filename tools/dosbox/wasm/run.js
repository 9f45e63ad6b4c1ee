// Runs one DOS program in a WebAssembly DOSBox engine, with no display: node run.js DIR.
//
// DIR/request.json says what to do:
//   engine   "dosbox" or "dosbox-x"
//   dist     the emulators package's dist directory
//   config   the dosbox.conf text; its [autoexec] mounts "." as C: and runs the batch file
//   files    names of the files in DIR/c, the drive's contents
//   batch    the batch file [autoexec] runs
//   start    the file the batch file writes just before it starts the program
//   done     the file it writes last
//   results  the files it writes that hold the program's output and exit status
//   timeout  seconds the run may take from the engine's start
//   steps    [{at, until, width, height, screenshot, steady, key}], carried out in order: wait
//            until `at` seconds after the program started; with `until` (a file in DIR of
//            width x height x 3 bytes) wait until the frame equals it, else with `screenshot`
//            take the frame (with `steady`, once it has stopped changing); then press `key`
//            (an X key name), if any.
// It writes DIR/result.json ({started, stepsDone, timedOut, shots: [{step, at, matched, file,
// width, height}], log}), each kept frame as a raw RGB file in DIR, and copies the result files
// back into DIR/c. The exit status is 0 once result.json is written.
"use strict";

const fs = require("fs");
const path = require("path");
const engineApi = require("./engine.js");

const SCREEN_POLL_MS = 50;
const FILE_POLL_MS = 20;
// A frame is steady when no line of it has changed for this long...
const STEADY_MS = 250;
// ...and a screenshot step takes the frame as it is after waiting this long for that.
const STEADY_LIMIT_MS = 2000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function sameFrame(frame, width, height, rgb) {
    return frame && frame.width === width && frame.height === height &&
        Buffer.compare(Buffer.from(frame.rgb.buffer, frame.rgb.byteOffset, frame.rgb.length),
            rgb) === 0;
}

async function main(dir) {
    const request = JSON.parse(fs.readFileSync(path.join(dir, "request.json"), "utf8"));
    const begin = Date.now();
    const deadline = begin + request.timeout * 1000;
    const logLines = [];
    // Adds a line and returns false, so that a step can end with `return log(why)`.
    const log = (line) => {
        const text = "[" + ((Date.now() - begin) / 1000).toFixed(3) + " s] " + line;
        logLines.push(text);
        // Also on stderr, so that node's log shows how far a run came that ended in a crash.
        process.stderr.write(text + "\n");
        return false;
    };
    const result = { started: false, stepsDone: 0, timedOut: false, shots: [], log: "" };
    const drive = path.join(dir, "c");
    const files = request.files.map((name) => ({
        path: name,
        contents: new Uint8Array(fs.readFileSync(path.join(drive, name))),
    }));

    const emulators = engineApi.loadEmulators(request.dist);
    const session = await engineApi.start(emulators, request.engine, {
        config: request.config,
        files,
    });
    log(request.engine + " started");
    session.ci.events().onMessage((type, ...args) => {
        if (type === "error" && logLines.length < 200) log("engine: " + args.join(" "));
    });

    // Sleeps until `until`; false when the time limit comes first.
    const pause = async (until) => {
        if (until >= deadline) {
            await sleep(Math.max(0, deadline - Date.now()));
            return false;
        }
        await sleep(Math.max(0, until - Date.now()));
        return true;
    };
    let done = false;
    const ended = async () => {
        if (done) return true;
        const bytes = await session.readFile(request.done);
        // ECHO writes its text and line end at once; until then the file may be empty.
        done = !!bytes && Buffer.from(bytes).toString("latin1").endsWith("\r\n");
        return done;
    };

    // The engine's file system can be looked at only once the shell runs: during the boot a
    // look at it now and then crashes DOSBox-X ("unreachable"). The shell's echo of the batch
    // file's name, the last line of [autoexec], marks that moment.
    let shellRuns = false;
    session.ci.events().onStdout((text) => {
        if (text.includes(request.batch)) shellRuns = true;
    });
    while (!shellRuns) {
        if (!(await pause(Date.now() + FILE_POLL_MS))) break;
    }
    // The batch file writes its start file just before it starts the program.
    let started = 0;
    while (shellRuns && !started) {
        if ((await session.rootNames()).includes(request.start)) started = Date.now();
        else if (!(await pause(Date.now() + FILE_POLL_MS))) break;
    }
    if (started) {
        result.started = true;
        log("program started");
    } else {
        log("time limit reached before the program started");
    }

    const keep = (index, matched, frame) => {
        const file = "shot-" + result.shots.length + ".rgb";
        fs.writeFileSync(path.join(dir, file), frame.rgb);
        result.shots.push({
            step: index, at: (Date.now() - started) / 1000, matched, file,
            width: frame.width, height: frame.height,
        });
    };

    const runStep = async (step, index) => {
        const name = "step " + index;
        if (!(await pause(started + step.at * 1000))) return log("time limit reached in " + name);
        if (step.until) {
            const expected = fs.readFileSync(path.join(dir, step.until));
            let last = null, taken = 0;
            while (true) {
                const next = Date.now() + SCREEN_POLL_MS;
                const frame = await session.frame();
                if (frame) {
                    ++taken;
                    if (sameFrame(frame, step.width, step.height, expected)) {
                        log(name + ": picture reached after " + taken + " screenshots");
                        keep(index, true, frame);
                        break;
                    }
                    last = frame;
                }
                if (await ended()) {
                    log("the program ended before " + name + " (waiting for its picture)");
                    if (last) keep(index, false, last);
                    return false;
                }
                if (!(await pause(next))) {
                    log("time limit reached in " + name + " (waiting for its picture)");
                    if (last) {
                        log(name + ": the last of " + taken + " screenshots is " + last.width +
                            "x" + last.height + ", expected " + step.width + "x" + step.height);
                        keep(index, false, last);
                    }
                    return false;
                }
            }
        } else if (step.screenshot) {
            const limit = Date.now() + STEADY_LIMIT_MS;
            while (step.steady && Date.now() - session.lastChange < STEADY_MS &&
                   Date.now() < limit) {
                if (!(await pause(Date.now() + SCREEN_POLL_MS))) break;
            }
            const frame = await session.frame();
            if (!frame) return log(name + ": no frame to take");
            keep(index, false, frame);
        }
        if (step.key) {
            if (await ended()) return log("the program ended before " + name + "'s key");
            log(session.press(step.key) ? "key " + step.key : "key " + step.key + ": no such key");
        }
        return true;
    };

    if (started) {
        for (let i = 0; i < request.steps.length; ++i) {
            if (!(await runStep(request.steps[i], i))) break;
            ++result.stepsDone;
        }
        while (!(await ended())) {
            if (!(await pause(Date.now() + FILE_POLL_MS))) break;
        }
    }
    if (!done) {
        result.timedOut = true;
        log("time limit reached: the batch file did not end");
    }
    for (const name of request.results) {
        const bytes = await session.readFile(name);
        if (bytes) fs.writeFileSync(path.join(drive, name), bytes);
    }
    await Promise.race([session.exit(), sleep(1000)]);
    log(request.engine + " ended");
    result.log = logLines.join("\n") + "\n";
    fs.writeFileSync(path.join(dir, "result.json"), JSON.stringify(result));
}

// The exit status when the engine trapped (a WebAssembly RuntimeError): the run can be tried
// again. Any other failure exits with 1.
const ENGINE_TRAPPED = 3;

function fail(e) {
    if (e instanceof WebAssembly.RuntimeError) {
        process.stderr.write("the engine trapped: " + e.message + "\n");
        process.exit(ENGINE_TRAPPED);
    }
    process.stderr.write(((e && e.stack) || String(e)) + "\n");
    process.exit(1);
}

if (process.argv.length !== 3) {
    process.stderr.write("usage: node run.js DIR\n");
    process.exit(2);
}
// The engine runs in callbacks of its own, so a trap there is not a rejection of main's.
process.on("uncaughtException", fail);
main(process.argv[2]).then(() => process.exit(0), fail);
