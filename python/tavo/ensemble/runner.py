"""Runs of one study for many parameter sets (the engine of the programs,
on a pool of threads, or in chunks on a Dask cluster)."""


def run(study, samples, observations=None, outputs=None, threshold=0.0, locations=None,
        full=False, workers=None, client=None, chunk_size=256, progress=None):
    raise NotImplementedError("tavo.ensemble.run is not built yet")
