#ifndef ORVOGRDIRECTREADER_H
#define ORVOGRDIRECTREADER_H

/**
 * What the readers that read a layer's files straight (rather than through
 * OGR) have in common: they step through the rows of one read, in OGR's
 * order, and keep where the read stands. A read that has ended (it ran out,
 * failed, or its caller ended it) stays ended: every step after answers End,
 * until rewind() starts it again from its first row.
 */
class OrvOgrDirectReader
{
  public:
    //! What a step of the read gave.
    enum Step
    {
      Row,    //!< a row
      End,    //!< no more rows
      Failed, //!< the read failed (the reader says why)
    };

    virtual ~OrvOgrDirectReader() = default;

    //! Steps to the next row; End on every step once the read has ended.
    Step step()
    {
      if ( mEnded )
        return End;
      const Step s = nextRow();
      mEnded = s != Row;
      return s;
    }

    //! Starts the read again from its first row.
    void rewind()
    {
      restart();
      mEnded = false;
    }

    //! Ends the read: the rows after the current one are not read.
    void end() { mEnded = true; }

    //! Whether the read has ended.
    bool ended() const { return mEnded; }

  protected:
    //! Moves to the next row of the read.
    virtual Step nextRow() = 0;
    //! Moves back before the read's first row.
    virtual void restart() = 0;

  private:
    bool mEnded = false;
};

#endif
