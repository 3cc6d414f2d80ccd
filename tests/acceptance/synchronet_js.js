// The parts of Synchronet's JavaScript objects that samples/boards/vok.js
// uses, done as Synchronet's sources do them, so the board stand-in runs the
// module as written:
//   bbs.exec(cmd, mode)  js_bbs.cpp js_exec() calls external() (xtrn.cpp)
//                        with the string as it is: no shell, split at
//                        blanks. EX_STDIO: the program runs on the board's
//                        terminal for the caller (here this process's own
//                        standard input and output). Otherwise its standard
//                        input and output are /dev/null and a native program
//                        keeps the passthru socket (%H) open, the one
//                        descriptor xp_close_inherited_fds() leaves. Its
//                        standard error goes to the board's log. Unless
//                        EX_BIN, TERM is set.
//   system.exec(cmd)     js_system.cpp js_sys_exec(): system(), a shell.
//   system.node_dir      the node directory, with its trailing slash.
//   File open/read/close, file_remove   binary reads of a whole file.
//   console.ungetstr(s)  js_console.cpp: strlen() of the string, so the
//                        bytes up to the first 0 go into the input buffer;
//                        here they are appended to the file SBBS_INPUT
//                        names, which the board's next prompt reads.
//   load("sbbsdefs.js")  the constants, values as exec/load/sbbsdefs.js.
//
//   node synchronet_js.js MODULE.js ARG...
// Environment: SBBS_NODE_DIR, SBBS_INPUT, SBBS_SOCKET (the %H descriptor,
// when the board runs a passthru socket).
"use strict";
const childProcess = require("child_process");
const fs = require("fs");
const vm = require("vm");

const EX_STDOUT = 1 << 1, EX_STDIN = 1 << 3, EX_BIN = 1 << 11, EX_NATIVE = 1 << 14;
const definitions = {
  EX_STDOUT, EX_STDIN, EX_BIN, EX_NATIVE, EX_STDIO: EX_STDIN | EX_STDOUT,
  LOG_ERR: 3, LOG_WARNING: 4, LOG_NOTICE: 5, LOG_INFO: 6,
};

const socket = process.env.SBBS_SOCKET ? Number(process.env.SBBS_SOCKET) : -1;

function exec(cmd, mode) {
  const words = String(cmd).split(" ");
  let stdio;
  if ((mode & definitions.EX_STDIO) === definitions.EX_STDIO) {
    stdio = [0, 1, 2];
  } else {
    stdio = ["ignore", "ignore", 2];
    if (mode & EX_NATIVE && socket >= 0) {
      while (stdio.length < socket) stdio.push("ignore");
      stdio[socket] = socket;
    }
  }
  const env = Object.assign({}, process.env);
  for (const name of ["SBBS_NODE_DIR", "SBBS_INPUT", "SBBS_SOCKET"]) delete env[name];
  if (!(mode & EX_BIN)) env.TERM = "ansi-bbs";
  const run = childProcess.spawnSync(words[0], words.slice(1), { stdio, env });
  return run.status === null ? -1 : run.status;
}

class File {
  constructor(path) {
    this.name = path;
    this.data = null;
  }
  open(how) {
    if (how !== "rb") throw new Error("this stand-in reads only");
    try {
      this.data = fs.readFileSync(this.name).toString("latin1");
      return true;
    } catch (e) {
      return false;
    }
  }
  read() {
    return this.data;
  }
  close() {
    this.data = null;
  }
}

function ungetstr(text) {
  const bytes = Buffer.from(String(text), "latin1");
  const end = bytes.indexOf(0);
  fs.appendFileSync(process.env.SBBS_INPUT, end < 0 ? bytes : bytes.subarray(0, end));
  return true;
}

const sandbox = {
  argv: process.argv.slice(3),
  bbs: { exec },
  system: {
    node_dir: process.env.SBBS_NODE_DIR,
    exec: cmd => childProcess.spawnSync("/bin/sh", ["-c", cmd], { stdio: "inherit" }).status,
  },
  console: { ungetstr },
  File,
  file_remove: path => {
    try {
      fs.unlinkSync(path);
      return true;
    } catch (e) {
      return false;
    }
  },
  log: (level, text) => process.stderr.write(text + "\n"),
  load: name => {
    if (name !== "sbbsdefs.js") throw new Error("no stand-in for " + name);
    Object.assign(sandbox, definitions);
  },
};
vm.createContext(sandbox);
vm.runInContext(fs.readFileSync(process.argv[2], "utf8"), sandbox, { filename: process.argv[2] });
