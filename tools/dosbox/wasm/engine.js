// The WebAssembly DOSBox engines of the `emulators` package (DOSBox and DOSBox-X), for node and
// for a browser page alike: start one on a set of files and a dosbox.conf, read its frame, press
// keys by their X key names, read files back from its drive.
//
// In node:    const engine = require("./engine.js");
//             const emulators = engine.loadEmulators(DIST);   // DIST: emulators/dist
// In a page:  <script src="DIST/emulators.js"></script> <script src="engine.js"></script>
//             const emulators = picexeEngine.loadEmulators("DIST/");  // a URL prefix
// then        const session = await engine.start(emulators, "dosbox-x", {config, files});
// The wasm files (wdosbox.js/.wasm, wdosbox-x.js/.wasm) are loaded from DIST by the package
// itself when an engine starts.
(function (root, factory) {
    if (typeof module === "object" && module.exports) module.exports = factory();
    else root.picexeEngine = factory();
})(typeof self !== "undefined" ? self : this, function () {
    "use strict";

    // The engines by the names picexe gives them, and the package's functions that start them in
    // this thread (in node, the only way; in a page, without a worker).
    const ENGINES = {
        "dosbox-x": "dosboxXDirect",
        dosbox: "dosboxDirect",
    };

    // X key names (as xdotool takes them) to the key codes the package's keyboard takes, which
    // are GLFW's: printable keys by their unshifted US character, letters in upper case.
    const NAMED_KEYS = {
        Return: 257, Escape: 256, space: 32, Tab: 258, BackSpace: 259,
        Up: 265, Down: 264, Left: 263, Right: 262,
        minus: 45, equal: 61, bracketleft: 91, bracketright: 93, semicolon: 59,
        apostrophe: 39, grave: 96, backslash: 92, comma: 44, period: 46, slash: 47,
    };
    const MODIFIERS = { shift: 340, ctrl: 341, alt: 342 };

    function keyCode(name) {
        if (Object.prototype.hasOwnProperty.call(NAMED_KEYS, name)) return NAMED_KEYS[name];
        const f = /^F([1-9]|1[0-2])$/.exec(name);
        if (f) return 289 + Number(f[1]);
        if (/^[a-z]$/.test(name)) return name.toUpperCase().charCodeAt(0);
        if (/^[0-9]$/.test(name)) return name.charCodeAt(0);
        return null;
    }

    // "shift+a" → {modifiers: [340], key: 65}; null for a name this keyboard has no key for.
    function parseKey(name) {
        const parts = String(name).split("+");
        const key = keyCode(parts.pop());
        if (key === null) return null;
        const modifiers = [];
        for (const m of parts) {
            if (!Object.prototype.hasOwnProperty.call(MODIFIERS, m)) return null;
            modifiers.push(MODIFIERS[m]);
        }
        return { modifiers, key };
    }

    // The package's screenshot() builds an ImageData, which node lacks; three fields are all it
    // sets.
    function ensureImageData() {
        if (typeof globalThis.ImageData === "undefined") {
            globalThis.ImageData = class ImageData {
                constructor(data, width, height) {
                    this.data = data;
                    this.width = width;
                    this.height = height;
                }
            };
        }
    }

    // The package's entry object, with its wasm files looked for under `dist` (a directory in
    // node, a URL prefix ending in "/" in a page, where emulators.js is loaded already).
    function loadEmulators(dist) {
        ensureImageData();
        if (typeof globalThis.emulators === "undefined") {
            // emulators.js sets the global `emulators` as it loads.
            require(require("path").join(dist, "emulators.js"));
        }
        const emulators = globalThis.emulators;
        emulators.pathPrefix = dist.endsWith("/") ? dist : dist + "/";
        return emulators;
    }

    // A running engine.
    class Session {
        constructor(ci) {
            this.ci = ci;
            this.exited = false;
            // When the frame last changed (the engine sends only the lines that change).
            this.lastChange = Date.now();
            this.output = [];
            ci.events().onFrame(() => { this.lastChange = Date.now(); });
            ci.events().onFrameSize(() => { this.lastChange = Date.now(); });
            ci.events().onExit(() => { this.exited = true; });
        }

        // The frame as {width, height, rgb}: 3 bytes a pixel, rows top to bottom; null before
        // the first frame.
        async frame() {
            let shot;
            try {
                shot = await this.ci.screenshot();
            } catch (e) {
                return null;
            }
            const { width, height, data } = shot;
            const rgb = new Uint8Array(width * height * 3);
            for (let i = 0, j = 0; i < data.length; i += 4) {
                rgb[j++] = data[i];
                rgb[j++] = data[i + 1];
                rgb[j++] = data[i + 2];
            }
            return { width, height, rgb };
        }

        // Presses and releases a key given by its X name, holding the modifiers named before it.
        // False for a name with no key here.
        press(name) {
            const key = parseKey(name);
            if (!key) return false;
            for (const m of key.modifiers) this.ci.sendKeyEvent(m, true);
            this.ci.simulateKeyPress(key.key);
            for (const m of key.modifiers.reverse()) this.ci.sendKeyEvent(m, false);
            return true;
        }

        // The names of the files at the root of the drive the engine was started with.
        async rootNames() {
            const tree = await this.ci.fsTree();
            return (tree.nodes || []).map((n) => n.name);
        }

        // A file of that drive, or null when it is not there.
        async readFile(name) {
            if (!(await this.rootNames()).includes(name)) return null;
            return this.ci.fsReadFile(name);
        }

        async exit() {
            if (this.exited) return;
            this.exited = true;
            await this.ci.exit();
        }
    }

    // Starts `engine` ("dosbox" or "dosbox-x") with `config`, the text of a dosbox.conf whose
    // [autoexec] section mounts "." as the drive holding `files`, a list of {path, contents}
    // (Uint8Array). The configuration goes in as an object with a version: given as a file the
    // engine would take its own defaults, machine type included.
    async function start(emulators, engine, { config, files }) {
        const startWith = ENGINES[engine];
        if (!startWith) throw new Error("no WebAssembly engine " + engine);
        const init = [{ dosboxConf: config, jsdosConf: { version: emulators.version || "8" } }];
        for (const f of files) init.push({ path: f.path, contents: f.contents });
        return new Session(await emulators[startWith](init));
    }

    return { ENGINES, loadEmulators, parseKey, start, Session };
});
