#!/usr/bin/env python3
"""The JSON Schemas of docs/schema/ against what the tools write and what the
docs show, and against documents of a wrong type.

    check_schemas.py SOURCE_DIR VIBRIX_HOST TROVCHECKER WORK_DIR
"""
import copy
import json
import pathlib
import re
import shutil
import subprocess
import sys

try:
    import jsonschema
except ImportError:
    sys.exit("check_schemas: python3-jsonschema is missing (scripts/install-deps installs it)")

source, host, checker, work = (pathlib.Path(a) for a in sys.argv[1:5])
schemas = {}
for name in ("vibrix-project", "trov-settings", "vibrix-uff-map"):
    schema = json.loads((source / "docs" / "schema" / f"{name}.schema.json").read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    schemas[name] = jsonschema.Draft202012Validator(schema)

failures = []


def expect_valid(kind, doc, what):
    errors = sorted(schemas[kind].iter_errors(doc), key=lambda e: list(e.path))
    if errors:
        failures.append(f"{what}: refused by {kind}: {errors[0].message} at {list(errors[0].path)}")
    if kind == "vibrix-uff-map" and not errors:
        project = dict(doc["project"], experiments=[])
        expect_valid("vibrix-project", project, what + " (its project)")


def expect_refused(kind, doc, what):
    if schemas[kind].is_valid(doc):
        failures.append(f"{what}: a wrong type passed {kind}")


def run(*args):
    done = subprocess.run([str(a) for a in args], cwd=work, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"check_schemas: {' '.join(map(str, args))} failed: {done.stderr}")
    return done.stdout


shutil.rmtree(work, ignore_errors=True)
work.mkdir(parents=True)

# The tools' own output.
run(host, "make-demo", work / "demo.rvp", "--panels", "4", "--points-min", "2",
    "--points-max", "4", "--mics-min", "2", "--mics-max", "3")
demo = json.loads(run(host, "export", work / "demo.rvp"))
expect_valid("vibrix-project", demo, "the demo's export")
run(host, "template", "-o", work / "template.json")
template = json.loads((work / "template.json").read_text())
expect_valid("vibrix-project", template, "the template")
run(host, "export-csv", work / "demo.rvp", work / "csv")
expect_valid("vibrix-project", dict(json.loads((work / "csv" / "project.json").read_text()),
                                    experiments=[]), "the CSV folder's project.json")

settings_example = None
docs_examples = []
for md in sorted((source / "docs").glob("*.md")):
    for i, block in enumerate(re.findall(r"```json\n(.*?)```", md.read_text(), re.S)):
        doc = json.loads(block)
        docs_examples.append((f"{md.name} example {i + 1}", doc))
if not docs_examples:
    sys.exit("check_schemas: no JSON example found in docs/")
for what, doc in docs_examples:
    kind = doc.get("format", "trov-settings") if isinstance(doc, dict) else "trov-settings"
    expect_valid(kind, doc, what)
    if kind == "trov-settings" and settings_example is None:
        settings_example = doc

run(checker, "new", "--host", work / "demo.rvp", "-o", work / "doc.trov")
(work / "settings.json").write_text(json.dumps(settings_example or {}))
run(checker, "settings", "import", work / "doc.trov", work / "settings.json")
exported = json.loads(run(checker, "settings", "export", work / "doc.trov"))
expect_valid("trov-settings", exported, "a settings export")


# A wrong type, key by key.
def changed(doc, path, value):
    doc = copy.deepcopy(doc)
    target = doc
    for key in path[:-1]:
        target = target[key]
    target[path[-1]] = value
    return doc


uff_map = next(doc for _, doc in docs_examples if doc.get("format") == "vibrix-uff-map")
wrong = [
    ("vibrix-project", template, ["version"], "1"),
    ("vibrix-project", template, ["subsystems", 0, "mass"], "6"),
    ("vibrix-project", template, ["subsystems", 0, "kind"], "plate"),
    ("vibrix-project", template, ["bands", "start"], "125"),
    ("vibrix-project", template, ["experiments", 0, "number"], 1.5),
    ("vibrix-project", template, ["experiments", 0, "velocity", 0, 0, 0], "0.1"),
    ("vibrix-project", template, ["experiments", 0, "energy", "excited", 0], 0),
    ("vibrix-project", template, ["inputs", "sensor"], "Panel1"),
    ("vibrix-project", template, ["extra"], 1),
    ("trov-settings", exported, ["validation", "state"], "1"),
    ("trov-settings", exported, ["validation", "diffThreshold"], "-3"),
    ("trov-settings", exported, ["validation", "front"], "Dash"),
    ("trov-settings", exported, ["hostProject"], 5),
    ("trov-settings", exported, ["sensor", "outputFile"], None),
    ("vibrix-uff-map", uff_map, ["points", "Panel1", 0], "101"),
    ("vibrix-uff-map", uff_map, ["points", "Panel1", 0], [101, 9]),
    ("vibrix-uff-map", uff_map, ["experiments", 0, "loadCase"], "1"),
    ("vibrix-uff-map", uff_map, ["files"], "a.uff"),
]
for kind, base, path, value in wrong:
    expect_refused(kind, changed(base, path, value), f"{kind} {path} = {value!r}")
# What the settings may hold besides: the host project as a text.
expect_valid("trov-settings", changed(exported, ["hostProject"], "../cars/demo.rvp"),
             "settings with a host project")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"check_schemas: 3 schemas, {len(docs_examples)} examples of docs/, the demo, the template, "
      f"a settings export and {len(wrong)} wrong types checked")
