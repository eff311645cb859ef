#!/usr/bin/python3
"""Fetches the program's /metrics until its decoder has counted messages, and
parses it with the Prometheus client's own text-format parser (Debian's
python3-prometheus-client). Prints the samples as JSON: name, labels, value."""
import json
import sys
import time
import urllib.request

from prometheus_client.parser import text_string_to_metric_families

url = sys.argv[1]
deadline = time.monotonic() + float(sys.argv[2]) if len(sys.argv) > 2 else 20
text, content_type = "", ""
while time.monotonic() < deadline:
    try:
        with urllib.request.urlopen(url, timeout=2) as answer:
            content_type = answer.headers.get("Content-Type", "")
            text = answer.read().decode("utf-8")
        if 'callhound_messages_total{result="good"} 0\n' not in text:
            break
    except OSError:
        pass
    time.sleep(0.1)
if not text:
    print("no answer from " + url, file=sys.stderr)
    sys.exit(2)
samples = []
for family in text_string_to_metric_families(text):
    for s in family.samples:
        samples.append({"family": family.name, "type": family.type, "name": s.name,
                        "labels": s.labels, "value": s.value})
print(json.dumps({"content_type": content_type, "samples": samples}))
