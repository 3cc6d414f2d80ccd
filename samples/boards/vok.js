// vok.js: a Synchronet external program that runs the vok door for this
// node's caller through vok-door, then hands the caller's answer to the
// board's next prompt.
//
// Copy it to Synchronet's mods/ directory and set up an external program
// (xtrn.ini, or scfg: External Programs) with drop-file type 10
// (DORINFO1.DEF, in the node directory) and one of:
//   cmd=?vok %# %f stdio ASK        the door on a terminal Synchronet bridges
//   cmd=?vok %# %f fd:%H ASK        the door on Synchronet's raw socket
// Arguments: [--all] NODE DROP LINE PROMPT [SWITCH...]; after --all come
// those of vok-door (see vok-door(1)). Without --all only the first
// keystroke of the answer is handed over: the board's getstr, yesno and
// pause prompts read one key, and a whole answer (eight CR, four Y) would
// run on into the prompts after it. An extended key (0 and its scan code)
// hands over nothing, as console.ungetstr stops at a 0 byte.
//
// vok-door and vokpc are looked up on the PATH of the board; VOK_NODES in
// the board's environment names where the nodes are (/var/lib/vok unset).

load("sbbsdefs.js");

var args = [];
for (var i = 0; i < argv.length; i++) args.push(String(argv[i]));
var whole = args[0] === "--all";
if (whole) args.shift();

if (args.length < 4) {
  log(LOG_ERR, "vok.js: usage: ?vok [--all] NODE DROP LINE PROMPT [SWITCH...]");
} else {
  var node = args[0];
  // stdio: the door's terminal is the caller's, bridged by the board;
  // anything else (fd:N): no terminal, the socket named on the line.
  var mode = EX_NATIVE;
  if (args[2] === "stdio") mode |= EX_STDIO;
  bbs.exec("vok-door " + args.join(" "), mode);

  // The answer as raw bytes, through a file of the node's own: the node's
  // keyboard buffer is emptied either way, so no later call finds it.
  var answerPath = system.node_dir + "vok-answer.tmp";
  system.exec("VOK_PC=${VOK_NODES:-/var/lib/vok}/node" + node + "/pc.img vokpc answer" +
              (whole ? "" : " --first") + " > '" + answerPath + "'");
  var answerFile = new File(answerPath);
  var keys = "";
  if (answerFile.open("rb")) {
    keys = answerFile.read();
    answerFile.close();
  }
  file_remove(answerPath);
  if (keys.length > 0) console.ungetstr(keys);
}
