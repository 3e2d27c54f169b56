#!/usr/bin/env bash
# Pipes a few JSON lines through orvan-url and compares its output.
# Usage: orvan_url_tool_test.sh [RUNNER...] PATH_TO_ORVAN_URL
# (RUNNER: Wine, for the Windows build, whose C runtime ends lines with \r\n)
set -u

expected='{"href":"https://app.orvan.example/dashboard","origin":"https://app.orvan.example","protocol":"https:","username":"","password":"","host":"app.orvan.example","hostname":"app.orvan.example","port":"","pathname":"/dashboard","search":"","hash":""}
{"href":"https://app.orvan.example:8443/a/c?q=1#f","origin":"https://app.orvan.example:8443","protocol":"https:","username":"","password":"","host":"app.orvan.example:8443","hostname":"app.orvan.example","port":"8443","pathname":"/a/c","search":"?q=1","hash":"#f"}
{"failure":true}
{"failure":true}
{"href":"mailto:someone@example.com?subject=Hi","origin":"null","protocol":"mailto:","username":"","password":"","host":"","hostname":"","port":"","pathname":"someone@example.com","search":"?subject=Hi","hash":""}
{"href":"https://xn--fa-hia.example/","origin":"https://xn--fa-hia.example","protocol":"https:","username":"","password":"","host":"xn--fa-hia.example","hostname":"xn--fa-hia.example","port":"","pathname":"/","search":"","hash":""}
{"failure":true}
{"failure":true}'

actual=$("$@" 2>/dev/null <<'LINES'
{"input": "https://APP.orvan.example/dashboard", "base": null}
{"input": "../c?q=1#f", "base": "https://app.orvan.example:8443/a/b/x"}
{"input": "/dashboard", "base": null}
{"input": "/x", "base": "not a url"}

{"input": "mailto:someone@example.com?subject=Hi"}
{"input": "https://fa\u00DF.example/", "base": null}
{"input": "http://[::1/", "base": null}
this is not json
LINES
)
code=$?
actual=${actual//$'\r'/}

status=0
if [ "$actual" != "$expected" ]; then
  echo "orvan-url output differs:"
  diff <(echo "$expected") <(echo "$actual")
  status=1
fi
# The malformed last line must be reported through the exit status.
if [ "$code" -ne 2 ]; then
  echo "orvan-url exited with $code, expected 2 for the malformed line"
  status=1
fi
[ "$status" -eq 0 ] && echo "orvan-url: 8 lines as expected"
exit "$status"
