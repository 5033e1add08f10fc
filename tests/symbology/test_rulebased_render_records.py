"""The rule-based renderer's per-level render records: feature records, jobs
referring to them and levels owning their jobs, with their lifetimes safe
from Python (no job deleted while Python holds it, no dangling record)."""
import gc

import pytest

from orvo._core import OrvFeature, OrvMarkerSymbolV2, OrvRuleBasedRendererV2

FeatureToRender = OrvRuleBasedRendererV2.FeatureToRender
RenderJob = OrvRuleBasedRendererV2.RenderJob
RenderLevel = OrvRuleBasedRendererV2.RenderLevel


def record(fid=1, flags=0):
    f = OrvFeature()
    f.setFeatureId(fid)
    return FeatureToRender(f, flags)


def test_feature_record_holds_a_copy_and_its_own_feature():
    f = OrvFeature()
    f.setFeatureId(7)
    r = FeatureToRender(f, OrvRuleBasedRendererV2.FeatIsSelected)
    f.setFeatureId(8)
    assert r.feat.id() == 7 and r.flags == 1
    # The attribute is the record's own feature: changes through it stay.
    r.feat.setFeatureId(9)
    assert r.feat.id() == 9
    copy = FeatureToRender(r)
    r.flags = 2
    assert copy.feat.id() == 9 and copy.flags == 1
    with pytest.raises(TypeError):
        r.feat = None
    with pytest.raises(TypeError):
        r.flags = "two"
    assert r.flags == 2


def test_job_refers_to_its_record_and_keeps_it_alive():
    symbol = OrvMarkerSymbolV2()
    job = RenderJob(record(fid=3), symbol)
    gc.collect()
    # The record made for the call lives as long as the job.
    assert job.ftr.feat.id() == 3
    same = job.ftr
    assert job.ftr is same
    same.flags = 2
    assert job.ftr.flags == 2
    # Writing ftr copies into the record the job refers to.
    job.ftr = record(fid=4, flags=1)
    assert same.feat.id() == 4 and same.flags == 1
    with pytest.raises(TypeError):
        job.ftr = None
    assert job.symbol is symbol
    job.symbol = None
    assert job.symbol is None
    with pytest.raises(TypeError):
        RenderJob(None, symbol)


def test_level_copy_gives_new_jobs_on_the_same_records():
    r1, r2 = record(1), record(2)
    level = RenderLevel(5)
    level.jobs = [RenderJob(r1, None), RenderJob(r2, None)]
    copy = RenderLevel(level)
    assert copy.zIndex == 5
    assert [j.ftr.feat.id() for j in copy.jobs] == [1, 2]
    assert not set(map(id, copy.jobs)) & set(map(id, level.jobs))
    r1.flags = 2
    assert copy.jobs[0].ftr.flags == 2
    del copy
    gc.collect()
    assert [j.ftr.feat.id() for j in level.jobs] == [1, 2]


def test_jobs_written_pass_to_the_level_and_stay_valid():
    r = record(1)
    job = RenderJob(r, None)
    level = RenderLevel(0)
    level.jobs = [job]
    assert level.jobs[0] is job
    # A job another level holds is copied: one owner per job.
    other = RenderLevel(1)
    other.jobs = [job, job]
    assert len(other.jobs) == 2 and job not in other.jobs and other.jobs[0] is not other.jobs[1]
    # Replacing the jobs hands the old one back to its Python object.
    level.jobs = []
    del level
    gc.collect()
    assert job.ftr.feat.id() == 1
    with pytest.raises(TypeError):
        other.jobs = [None]
    with pytest.raises(TypeError):
        other.jobs = None
    assert len(other.jobs) == 2


def test_reading_jobs_converts_each_time():
    level = RenderLevel(0)
    first = level.jobs
    assert first == []
    level.jobs = [RenderJob(record(), None)]
    assert first == [] and len(level.jobs) == 1


def test_job_read_from_a_level_keeps_the_level_alive():
    level = RenderLevel(0)
    level.jobs = [RenderJob(record(6), None)]
    job = level.jobs[0]
    del level
    gc.collect()
    assert job.ftr.feat.id() == 6
