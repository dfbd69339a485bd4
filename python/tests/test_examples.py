"""The scripts of examples/python, as docs/python.md shows them."""

import os
import subprocess
import sys

import pytest

from conftest import EXAMPLES

SCRIPTS = {"scenarios.py": ["scenarios.png", "factor 4.0: peak"],
           "fit_csv.py": ["fit.png", "reach 2: engine error 0"]}


@pytest.mark.parametrize("script", sorted(SCRIPTS))
def test_example_script_runs(script, tmp_path):
    figure, line = SCRIPTS[script]
    p = subprocess.run([sys.executable, str(EXAMPLES / "python" / script), str(tmp_path)],
                       capture_output=True, text=True, cwd=tmp_path, env=dict(os.environ))
    assert p.returncode == 0, p.stderr
    assert line in p.stdout
    assert (tmp_path / figure).stat().st_size > 1000


def test_the_code_of_the_python_guide_runs(tmp_path, monkeypatch):
    from conftest import SOURCE
    import matplotlib
    matplotlib.use("Agg")
    text = (SOURCE / "docs" / "python.md").read_text()
    blocks = [b.split("```", 1)[0] for b in text.split("```python\n")[1:]]
    assert len(blocks) >= 3
    (tmp_path / "examples").symlink_to(EXAMPLES)
    monkeypatch.chdir(tmp_path)
    for block in blocks:
        exec(compile(block, "docs/python.md", "exec"), {})
    assert (tmp_path / "scenarios.png").exists()
