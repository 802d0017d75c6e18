# Sourced by the browser build's scripts: the environment Debian's emscripten needs.
# Debian's emscripten loads its JavaScript helpers (acorn) from Debian's own module folder;
# a node that is not Debian's build does not look there.
if [ -d /usr/share/nodejs ]; then
  case ":${NODE_PATH:-}:" in
    *:/usr/share/nodejs:*) ;;
    *) export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}" ;;
  esac
fi
# Where the browser build's third-party libraries are built and cached (git-ignored).
export HANDOFF_WEB_DEPS="${HANDOFF_WEB_DEPS:-$PWD/.cache/web-deps}"
